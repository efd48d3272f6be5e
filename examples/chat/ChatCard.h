#pragma once
// The card that chat users pass round: a component of the application's own, with published
// properties, that travels whole and is rebuilt by class name at the other end.
#include "vesk/components/Component.h"

#include <cstdint>
#include <string>

namespace chat {

class TChatCard : public vesk::TComponent {
public:
    explicit TChatCard(vesk::TComponent* AOwner) : TComponent(AOwner) {}
    static const vesk::TClass& ClassInfo();
    const vesk::TClass& ClassType() const override { return ClassInfo(); }

    std::string Title;
    int32_t Priority = 0;
    bool Urgent = false;

    // One line for the transcript: "priority 2, urgent: Lunch at noon".
    std::string Summary() const;
};

} // namespace chat

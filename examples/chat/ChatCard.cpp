/*
 * Publishes the card's three properties, with defaults equal to the initial values in the class,
 * through a record built on the first call, registers the class at start-up, and words a card for
 * the transcript.
 */
#include "ChatCard.h"

namespace chat {

const vesk::TClass& TChatCard::ClassInfo() {
    static const vesk::TClass Class = vesk::TClass::Of<TChatCard, vesk::TComponent>("TChatCard")
                                          .Property("Title", &TChatCard::Title, "")
                                          .Property("Priority", &TChatCard::Priority, 0)
                                          .Property("Urgent", &TChatCard::Urgent, false);
    return Class;
}

// Both ends rebuild cards by class name.
static const bool Registered = (vesk::RegisterClass<TChatCard>(), true);

std::string TChatCard::Summary() const {
    return "priority " + std::to_string(Priority) + (Urgent ? ", urgent: " : ": ") + Title;
}

} // namespace chat

#pragma once
// The reader behind ReadComponent and the form files: builds components from a binary component
// stream and keeps track of where it stands, so that each fault can be reported at its place.
#include "Reader.h"
#include "vesk/components/Component.h"
#include "vesk/components/Stream.h"

#include <string>
#include <vector>

namespace vesk {

// Where reading stands: the path of child indexes from the outermost component, and the
// (dotted) property being read, empty while a component's header is read.
struct TReadSpot {
    std::vector<int> Path;
    std::string Property;
};

class TComponentReader {
public:
    explicit TComponentReader(TStream& Stream) : Reader(Stream) {}
    virtual ~TComponentReader() = default;

    // ReadComponent's contract.
    TComponent* ReadRoot(TComponent* Instance);

protected:
    // The line of a text form where Spot lies, for a reader of one; 0 names the offset instead.
    virtual int SpotLine() const { return 0; }
    const TReadSpot& Spot() const { return FSpot; }

private:
    [[noreturn]] void Fail(const std::string& Message, int64_t Offset) const;
    [[noreturn]] void FailClassNotFound(const std::string& ClassName) const;
    struct TTarget;

    TComponent* Create(const std::string& ClassName, TComponent* Owner, int64_t At);
    void Rename(TComponent& Instance, std::string Name, int64_t At);
    void ReadChild(TComponent& Owner, int Depth);
    void ReadBody(TComponent& Instance, int Depth);
    void ReadProperty(TComponent& Instance);
    TTarget Resolve(TComponent& Instance, const std::string& Path, const std::string& Context,
                    int64_t At);
    void ReadValue(const TTarget& Target, const std::string& Context);
    void ReadOrdinal(const TTarget& Target, const std::string& Context);
    void ReadWideChar(const TTarget& Target, const std::string& Context);
    void ReadLines(TStrings& Lines, const std::string& Context);
    void ReadEvent(const TTarget& Target, const std::string& Context);
    [[noreturn]] void InvalidValue(const std::string& Context, int64_t At);
    void EndLoading();

    TReader Reader;
    TComponent* Root = nullptr;
    std::vector<TComponent*> Loading;
    TReadSpot FSpot;
};

} // namespace vesk

#pragma once
// The reader behind ReadComponent and the form files: builds components from a binary component
// stream and reports each fault at its place, the offset or the line of a form's text.
#include "vesk/components/Collection.h"
#include "vesk/components/Component.h"
#include "vesk/components/Reader.h"
#include "vesk/components/Stream.h"

#include <string>
#include <vector>

namespace vesk {

class TComponentReader {
public:
    explicit TComponentReader(TStream& Stream) : Input(Stream), Reader(Stream) {}
    virtual ~TComponentReader() = default;

    // ReadComponent's contract.
    TComponent* ReadRoot(TComponent* Instance);

protected:
    // The line of the text form that compiled to the byte at Offset, for a reader of one; 0
    // names the offset instead.
    virtual int LineAt(int64_t) const { return 0; }

private:
    [[noreturn]] void Fail(const std::string& Message, int64_t Offset) const;
    [[noreturn]] void FailClassNotFound(const std::string& ClassName, int64_t Offset) const;
    struct TTarget;

    TComponent* Create(const std::string& ClassName, TComponent* Owner, int64_t At);
    void Rename(TComponent& Instance, std::string Name, int64_t At);
    void ReadChild(TComponent& Owner, int Depth);
    void ReadBody(TComponent& Instance, int Depth);
    // Where names the instance in messages: a component's name, "Grid1.Columns[2]" for an item.
    void ReadProperty(TPersistent& Instance, const std::string& Where);
    TTarget Resolve(TPersistent& Instance, const std::string& Path, const std::string& Context,
                    int64_t At);
    void ReadValue(const TTarget& Target, const std::string& Context);
    void ReadOrdinal(const TTarget& Target, const std::string& Context);
    void ReadWideChar(const TTarget& Target, const std::string& Context);
    void ReadLines(TStrings& Lines, const std::string& Context);
    void ReadCollection(TCollection& Items, const std::string& Where, const std::string& Context);
    void ReadEvent(const TTarget& Target, const std::string& Context);
    void ReadDefined(const TTarget& Target, const std::string& Context);
    void ReadReference(TPersistent& Object, const TPropInfo& Prop, const std::string& Context);
    void DropReferencesIn(const TCollection& Items);
    void ResolveReferences();
    [[noreturn]] void InvalidValue(const std::string& Context, int64_t At);
    void EndLoading();

    // A reference read, set once the whole stream is read: by then every component it may name
    // exists. Within holds the collections being read, whose clearing frees Object.
    struct TFixup {
        TPersistent* Object;
        const TPropInfo* Prop;
        std::string Name; // empty for nil
        std::string Context;
        int64_t At;
        std::vector<const TCollection*> Within;
    };

    TStream& Input;
    TReader Reader;
    TComponent* Root = nullptr;
    std::vector<TComponent*> Loading;
    std::vector<const TCollection*> Collections;
    std::vector<TFixup> Fixups;
};

} // namespace vesk

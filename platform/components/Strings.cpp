/*
 * Implements the line-list operations of TStrings on top of Count, Get, Insert and Clear, and a
 * TStringList that keeps its lines in FLines. Text and SetText convert between the list and one
 * string with line breaks, and Assign copies another list through Add. Indexes start at 0, and
 * TStringList throws EListError for a bad one before it touches FLines.
 */
#include "vesk/components/Strings.h"

#include "TextCase.h"
#include "vesk/components/Exception.h"

namespace vesk {

const TClass& TStrings::ClassInfo() {
    static const TClass Class = TClass::Of<TStrings, TPersistent>("TStrings");
    return Class;
}

int TStrings::Add(std::string S) {
    int Index = Count();
    Insert(Index, std::move(S));
    return Index;
}

std::string TStrings::Text() const {
    // Two bytes per line cover the "\r\n" that follows every line, the last included: "a" and "b"
    // give "a\r\nb\r\n".
    size_t Size = 0;
    for (int I = 0; I < Count(); ++I) Size += Get(I).size() + 2;
    std::string Result;
    Result.reserve(Size);
    for (int I = 0; I < Count(); ++I) Result.append(Get(I)).append("\r\n");
    return Result;
}

void TStrings::SetText(std::string_view Value) {
    Clear();
    Value = Value.substr(0, Value.find('\0'));
    size_t Pos = 0;
    while (Pos < Value.size()) {
        size_t End = Value.find_first_of("\r\n", Pos);
        if (End == std::string_view::npos) End = Value.size();
        Add(std::string(Value.substr(Pos, End - Pos)));
        Pos = End;
        // "\r\n" is one break, as is either character alone, so "a\r\n\nb" gives "a", "" and "b".
        // A break at the end adds no empty line.
        if (Pos < Value.size() && Value[Pos] == '\r') ++Pos;
        if (Pos < Value.size() && Value[Pos] == '\n') ++Pos;
    }
}

int TStrings::IndexOf(std::string_view S) const {
    for (int I = 0; I < Count(); ++I)
        if (SameText(Get(I), S)) return I;
    return -1;
}

bool TStrings::Equals(const TStrings& Other) const {
    if (Count() != Other.Count()) return false;
    for (int I = 0; I < Count(); ++I)
        if (Get(I) != Other.Get(I)) return false;
    return true;
}

void TStrings::Assign(const TPersistent& Source) {
    const auto* Lines = dynamic_cast<const TStrings*>(&Source);
    if (Lines == nullptr) return TPersistent::Assign(Source);
    // Clear would empty the source before it is copied.
    if (Lines == this) return;
    Clear();
    for (int I = 0; I < Lines->Count(); ++I) Add(Lines->Get(I));
}

const TClass& TStringList::ClassInfo() {
    static const TClass Class = TClass::Of<TStringList, TStrings>("TStringList");
    return Class;
}

void TStringList::CheckIndex(int Index, int Limit) const {
    if (Index < 0 || Index >= Limit) throw EListError(Index);
}

const std::string& TStringList::Get(int Index) const {
    CheckIndex(Index, Count());
    return FLines[static_cast<size_t>(Index)];
}

void TStringList::Put(int Index, std::string S) {
    CheckIndex(Index, Count());
    FLines[static_cast<size_t>(Index)] = std::move(S);
}

void TStringList::Insert(int Index, std::string S) {
    // Index may equal the count, which appends; Add relies on this.
    CheckIndex(Index, Count() + 1);
    FLines.insert(FLines.begin() + Index, std::move(S));
}

void TStringList::Delete(int Index) {
    CheckIndex(Index, Count());
    FLines.erase(FLines.begin() + Index);
}

} // namespace vesk

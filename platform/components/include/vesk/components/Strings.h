#pragma once
// TStrings, a list of byte strings with the framework's Text rules, and TStringList, the plain
// list: unsorted, duplicates kept. Indexes outside the list raise EListError.
#include "vesk/Export.h"
#include "vesk/components/Class.h"
#include "vesk/components/Object.h"

#include <string>
#include <string_view>
#include <vector>

namespace vesk {

class VESK_API TStrings : public TPersistent {
public:
    static const TClass& ClassInfo();
    const TClass& ClassType() const override { return ClassInfo(); }

    virtual int Count() const = 0;
    virtual const std::string& Get(int Index) const = 0;
    virtual void Put(int Index, std::string S) = 0;
    // Index may be Count, which appends.
    virtual void Insert(int Index, std::string S) = 0;
    virtual void Delete(int Index) = 0;
    virtual void Clear() = 0;

    int Add(std::string S);
    const std::string& operator[](int Index) const { return Get(Index); }
    const std::string& Strings(int Index) const { return Get(Index); }

    // Every line followed by CR LF, the last one too.
    std::string Text() const;
    // Splits at CR LF, a lone CR and a lone LF; the first NUL ends the text; a break at the very
    // end adds no empty line.
    void SetText(std::string_view Value);

    // The first line equal to S, ignoring ASCII case; -1 when there is none.
    int IndexOf(std::string_view S) const;
    bool Equals(const TStrings& Other) const;
    // Takes the lines of another TStrings; anything else as TPersistent does.
    void Assign(const TPersistent& Source) override;
};

class VESK_API TStringList : public TStrings {
public:
    TStringList() = default;
    TStringList(std::initializer_list<std::string> Lines) : FLines(Lines) {}

    static const TClass& ClassInfo();
    const TClass& ClassType() const override { return ClassInfo(); }

    int Count() const override { return static_cast<int>(FLines.size()); }
    const std::string& Get(int Index) const override;
    void Put(int Index, std::string S) override;
    void Insert(int Index, std::string S) override;
    void Delete(int Index) override;
    void Clear() override { FLines.clear(); }

private:
    void CheckIndex(int Index, int Limit) const;

    std::vector<std::string> FLines;
};

} // namespace vesk

#pragma once
// A component through each of its forms: the binary stream WriteComponent writes, its text form,
// the binary that text compiles to, and the component ReadComponent builds from it; and the first
// error each of them raises.
#include "vesk/components/ComponentStreaming.h"
#include "vesk/components/Exception.h"
#include "vesk/components/FormFile.h"
#include "vesk/components/TextForm.h"

#include <initializer_list>
#include <memory>
#include <string>

namespace vesk::test {

inline std::string ToBinary(const TComponent& Component) {
    TMemoryStream Stream;
    WriteComponent(Stream, Component);
    return std::string(Stream.Memory(), static_cast<size_t>(Stream.Size()));
}

inline std::string BinaryToText(const std::string& Binary) {
    TStringStream Input(Binary), Output;
    ObjectBinaryToText(Input, Output);
    return Output.DataString();
}

inline std::string TextToBinary(const std::string& Text) {
    TStringStream Input(Text), Output;
    ObjectTextToBinary(Input, Output);
    return Output.DataString();
}

template <class T = TComponent>
std::unique_ptr<T> FromBinary(const std::string& Binary) {
    TStringStream Stream(Binary);
    std::unique_ptr<TComponent> Read(ReadComponent(Stream, nullptr));
    if (dynamic_cast<T*>(Read.get()) == nullptr) throw Exception("read another class");
    return std::unique_ptr<T>(static_cast<T*>(Read.release()));
}

// WriteComponent, ObjectBinaryToText, ObjectTextToBinary, ReadComponent.
template <class T>
std::unique_ptr<T> ThroughText(const T& Component) {
    return FromBinary<T>(TextToBinary(BinaryToText(ToBinary(Component))));
}

// The message of the exception that Run raises, "no error" when it raises none.
template <class F>
std::string ErrorOf(F Run) {
    try {
        Run();
    } catch (const Exception& E) {
        return E.Message();
    }
    return "no error";
}

inline std::string Bytes(std::initializer_list<int> Values) {
    std::string Result;
    for (int Value : Values) Result += static_cast<char>(Value);
    return Result;
}

// A property as the binary stream holds it: its name, then its value.
inline std::string StoredProperty(const std::string& Name, const std::string& Value) {
    return static_cast<char>(Name.size()) + Name + Value;
}

} // namespace vesk::test

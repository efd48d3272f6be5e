#include "vesk/components/FormFile.h"

#include "ComponentReader.h"
#include "TextCase.h"
#include "TextLexer.h"
#include "vesk/components/ComponentStreaming.h"
#include "vesk/components/Exception.h"
#include "vesk/components/TextForm.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace vesk {

namespace {

// The line of the text where the reader stood: the header of the object at Spot's path, or the
// property line of Spot's property in it; 0 when it cannot be told.
int LocateLine(std::string_view Text, const TReadSpot& Spot) {
    TTextLexer Lexer(Text);
    std::vector<int> Path, Children;
    int Collections = 0;
    auto Here = [&] { return Path == Spot.Path; };
    for (Lexer.Next(); Lexer.Token().Kind != TTokenKind::EndOfText;) {
        int Line = Lexer.Token().Line;
        bool Outside = Collections == 0;
        if (Outside && (Lexer.IsKeyword("object") || Lexer.IsKeyword("inherited") ||
                        Lexer.IsKeyword("inline"))) {
            if (!Children.empty()) Path.push_back(Children.back()++);
            Children.push_back(0);
            if (Here() && Spot.Property.empty()) return Line;
        } else if (Outside && Lexer.IsKeyword("end")) {
            if (!Children.empty()) Children.pop_back();
            if (!Path.empty()) Path.pop_back();
        } else if (Lexer.IsSymbol('{')) {
            Lexer.ReadBinaryBody();
        } else if (Lexer.IsSymbol('<') || Lexer.IsSymbol('>')) {
            Collections += Lexer.IsSymbol('<') ? 1 : -1;
        } else if (Outside && Lexer.Token().Kind == TTokenKind::Ident) {
            std::string Name = Lexer.Token().Text;
            Lexer.Next();
            if (Lexer.IsSymbol('=') && Here() && SameText(Name, Spot.Property)) return Line;
            continue;
        }
        Lexer.Next();
    }
    return 0;
}

class TFormReader final : public TComponentReader {
public:
    TFormReader(TStream& Binary, std::string_view Text) : TComponentReader(Binary), Text(Text) {}

private:
    int SpotLine() const override { return LocateLine(Text, Spot()); }

    std::string_view Text;
};

} // namespace

void ReadForm(std::string_view Text, TComponent& Root) {
    TStringStream Input{std::string(Text)};
    TMemoryStream Binary;
    ObjectTextToBinary(Input, Binary);
    Binary.Seek(0, soBeginning);
    TFormReader(Binary, Text).ReadRoot(&Root);
}

void ReadFormFile(const std::filesystem::path& Path, TComponent& Root) {
    std::ifstream File(Path, std::ios::binary);
    if (!File)
        throw EFilerError("Cannot open form file " + Path.string() + ": " + std::strerror(errno));
    std::ostringstream Text;
    Text << File.rdbuf();
    if (File.bad()) throw EFilerError("Cannot read form file " + Path.string());
    ReadForm(Text.str(), Root);
}

std::string WriteForm(const TComponent& Root) {
    TMemoryStream Binary;
    WriteComponent(Binary, Root);
    Binary.Seek(0, soBeginning);
    TStringStream Text;
    ObjectBinaryToText(Binary, Text);
    return Text.DataString();
}

} // namespace vesk

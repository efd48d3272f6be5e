/*
 * Turns form text into components and back, with the binary component stream as the step between.
 * Reading compiles the text into a memory stream along with marks that tie stream offsets to text
 * lines, so that the reader can name a line of the text for an offset. Writing runs the other way
 * and needs no marks.
 */
#include "vesk/components/FormFile.h"

#include "ComponentReader.h"
#include "TextCompiler.h"
#include "vesk/components/ComponentStreaming.h"
#include "vesk/components/Exception.h"
#include "vesk/components/TextForm.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace vesk {

namespace {

class TFormReader final : public TComponentReader {
public:
    TFormReader(TStream& Binary, TLineMarks Lines)
        : TComponentReader(Binary), Lines(std::move(Lines)) {}

private:
    // The vesk:: prefix is needed: the bare name would find this member and hide the namespace's
    // function.
    int LineAt(int64_t Offset) const override { return vesk::LineAt(Lines, Offset); }

    TLineMarks Lines;
};

} // namespace

void ReadForm(std::string_view Text, TComponent& Root) {
    TMemoryStream Binary;
    TLineMarks Lines;
    CompileText(Text, Binary, &Lines);
    // The reader starts at the stream's current position, which compiling has moved.
    Binary.Seek(0, soBeginning);
    TFormReader(Binary, std::move(Lines)).ReadRoot(&Root);
}

void ReadFormFile(const std::filesystem::path& Path, TComponent& Root) {
    std::ifstream File(Path, std::ios::binary);
    if (!File)
        throw EFilerError("Cannot open form file " + Path.string() + ": " + std::strerror(errno));
    std::ostringstream Text;
    // An empty file sets only Text's failbit, which nobody tests, so ReadForm is handed an empty
    // string.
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

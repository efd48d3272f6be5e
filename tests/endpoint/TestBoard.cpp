/*
 * Describes the board and its rows to the component streaming and fills a sample board with values
 * that are hard to carry. ClassInfo lists the plain properties, DefineProperties adds Icon as a
 * binary block, and the registration at the end makes the board's class known before any test
 * runs.
 */
#include "TestBoard.h"

namespace vesk::test {

const TClass& TTestRow::ClassInfo() {
    // Built once, on the first call. The default of 50 repeats the initialiser of Width in the
    // class, so the two must change together.
    static const TClass Info = TClass::Of<TTestRow, TCollectionItem>("TTestRow")
                                   .Property("Caption", &TTestRow::Caption)
                                   .Property("Width", &TTestRow::Width, 50)
                                   .Property("Target", &TTestRow::Target);
    return Info;
}

const TClass& TTestBoard::ClassInfo() {
    static const TClass Info = TClass::Of<TTestBoard, TComponent>("TTestBoard")
                                   .Property("Title", &TTestBoard::Title)
                                   .Property("Mark", &TTestBoard::Mark, u'-')
                                   .Property("Rows", &TTestBoard::Rows)
                                   .Property("Focus", &TTestBoard::Focus);
    return Info;
}

void TTestBoard::DefineProperties(TFiler& Filer) {
    TComponent::DefineProperties(Filer);
    Filer.DefineBinaryProperty(
        "Icon",
        [this](TStream& Stream) {
            // The block has no length field of its own: the size of the stream is the size of
            // Icon.
            Icon.resize(static_cast<size_t>(Stream.Size()));
            Stream.ReadBuffer(Icon.data(), Icon.size());
        },
        [this](TStream& Stream) { Stream.WriteBuffer(Icon.data(), Icon.size()); }, !Icon.empty());
}

void TTestBoard::FillSample(TTestBoard& Board) {
    auto* Ok = new TTestWidget(&Board);
    Ok->SetName("Ok");
    Ok->Caption = "OK";
    auto* Cancel = new TTestWidget(&Board);
    Cancel->SetName("Cancel");
    Cancel->Count = 2;
    Board.Name = "Board";
    // Holds a character that needs a surrogate pair, a lone surrogate, and a bar.
    Board.Title = u"Gr\u00FC\u00DFe \U0001F600 \xD800|";
    Board.Mark = u'\u20AC';
    TTestRow* Name = Board.Rows.Add();
    Name->Caption = u"\u540D\u524D";
    Name->Width = 120;
    Name->Target = Ok;
    Board.Rows.Add()->Caption = u"Size";
    Board.Focus = Cancel;
    // The length is given because the first byte is zero and would otherwise end the string at
    // once.
    Board.Icon = std::string("\0\xFF|\x7F", 4);
}

static const bool Registered = (RegisterClass<TTestBoard>(), true);

} // namespace vesk::test

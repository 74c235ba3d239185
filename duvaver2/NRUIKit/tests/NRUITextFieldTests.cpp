/*
 * Checks a text field at two levels: the cell, which works out text geometry, bezel and colours,
 * and the line edit that shows them. Cell tests call its getters or paint the bezel into an image
 * and sample pixels. Field tests change the cell or the field, let applyCell() or configure()
 * carry the settings over, and then read palette, margins, font or a rendered window. The UI style
 * is global state, so tests that switch it put style 0 back at their end. Focus tests need an
 * active window, which FieldWindow sets up before a test body runs.
 */
#include "duvaver2/NRUIKit/Views/NRUITextField/NRUITextField.h"

#include "duvaver2/NRUIKit/NRUIText.h"
#include "duvaver2/NRUIKit/Objects/NRUIColor/NRUIColor.h"
#include "duvaver2/NRUIKit/Views/NRUIView/NRUIKeys.h"
#include "duvaver2/NRUIKit/tests/ButtonTestSupport.h"
#include "platform/ui/tests/UiTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWidget>

#include <memory>

using Style = NRUITextFieldCell::BezelStyle;

namespace {

const QString kMeasure("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789,.?!;:@/+-");

// The height comes from the same bounds function that NRUITextTests checks, so it is a whole
// number: ascent plus descent, rounded up. The expected rectangles below depend on it instead of
// on fixed numbers, which would differ with the installed fonts.
double lineHeight(double size) {
    return NRUIAttributedStringBounds(uip::AttributedString(kMeasure, NRUIDefaultFontWithSize(float(size))))
        .height();
}

QImage drawBezel(const NRUITextFieldCell& cell, int width = 60, int height = 22) {
    return uitest::paint(width, height, [&](uip::Canvas& canvas) {
        cell.drawBezelWithFrame(canvas, QRectF(0, 0, width, height));
    });
}

// An active window holding the field and, with the focus at first, another line edit.
struct FieldWindow {
    QWidget window;
    // Both line edits are children of the window, which deletes them when it is destroyed. The
    // pointers do not own anything and must not be deleted by a test.
    QLineEdit* other = new QLineEdit(&window);
    NRUITextField* field = new NRUITextField(&window);
    FieldWindow() {
        window.resize(200, 40);
        other->setGeometry(180, 9, 20, 22);
        // The field covers x 10 to 170 and leaves a gap of 10 before the other line edit at 180.
        // In a window 40 high it has 9 rows above and 9 below (9 + 22 + 9), so its rectangle reads
        // the same whether y counts up or down.
        field->setGeometry(10, 9, 160, 22);
        window.show();
        window.activateWindow();
        // Qt gives keyboard focus to a widget only in an active window, so the wait has to come
        // before setFocus(). An ASSERT cannot be used here because it returns from the function,
        // which a constructor does not allow.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window, uitest::kStateWaitMs));
        other->setFocus();
    }
};

} // namespace

TEST(NRUITextFieldCell, TextLineIsCentredAndInsetByTheBezelsCorner) {
    const struct {
        Style style;
        double fontSize, frameHeight;
        bool editing;
        double inset, lift;
    } cases[] = {
        {Style::Square, 11, 22, false, 2, 0}, {Style::Rounded, 11, 22, false, 6, 0},
        {Style::Square, 11, 22, true, 2, 0},  {Style::Square, 10, 22, false, 2, 0},
        {Style::Square, 10, 22, true, 2, 1},  {Style::Rounded, 10.5, 22, true, 6, 1},
        {Style::Rounded, 13, 22, true, 6, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << int(c.style) << " " << c.fontSize << (c.editing ? " editing" : ""));
        NRUITextFieldCell cell;
        cell.setBezelStyle(c.style);
        cell.setFont(NRUIDefaultFontWithSize(float(c.fontSize)));
        const QRectF frame(5, 7, 120, c.frameHeight);
        const double line = lineHeight(c.fontSize);
        const QRectF expected(5 + c.inset, 7 + (c.frameHeight - line) / 2 + c.lift, 120 - 2 * c.inset, line);
        EXPECT_EQ(cell.centeredTextRectInFrame(frame, c.editing), expected);
    }
    // A frame lower than the line keeps its origin and height.
    NRUITextFieldCell cell;
    // The horizontal inset still applies to such a low frame: x 0 + 2 = 2 and width 50 - 2 * 2 =
    // 46.
    EXPECT_EQ(cell.centeredTextRectInFrame(QRectF(0, 3, 50, 6), false), QRectF(2, 3, 46, 6));
}

TEST(NRUITextFieldCell, SquareBezelIsPlainRectanglesAndRoundedOneHasRoundCorners) {
    NRUITextFieldCell cell;
    const uip::Color stroke = NRUIColor::uiStrokeColorWithLevel(-1);
    const uip::Color face = NRUIColor::uiBackgroundColorWithLevel(0);
    const QImage square = drawBezel(cell);
    uitest::saveSnapshot(square, "textfield-bezel-square");
    EXPECT_EQ(cell.cornerRadius(), 1);
    // Sampling goes diagonally inwards from the bottom left corner: outline at 0, ring at 1, face
    // from 2 on.
    EXPECT_TRUE(near(uitest::pixelYUp(square, 0, 0), stroke));
    EXPECT_TRUE(near(uitest::pixelYUp(square, 1, 1), face)); // ring without focus ring = face
    EXPECT_TRUE(near(uitest::pixelYUp(square, 2, 2), face));

    cell.setBezelStyle(Style::Rounded);
    const QImage rounded = drawBezel(cell);
    uitest::saveSnapshot(rounded, "textfield-bezel-rounded");
    EXPECT_EQ(cell.cornerRadius(), 10);
    // A radius of 10 cuts the corner pixel off, so the paper shows there. The outline is therefore
    // sampled at x 30, halfway along the bottom edge, where it runs straight.
    EXPECT_TRUE(uitest::isWhite(uitest::pixelYUp(rounded, 0, 0)));
    EXPECT_TRUE(near(uitest::pixelYUp(rounded, 30, 0), stroke));
    EXPECT_TRUE(near(uitest::pixelYUp(rounded, 30, 11), face));
}

// The ring between outline and face shows focus only when the cell has a focus ring.
TEST(NRUITextFieldCell, FocusShowsInTheRingOnlyWithAFocusRing) {
    const uip::Color background = NRUIColor::uiBackgroundColorWithLevel(0);
    const struct {
        bool ring, focus;
        // The level is how far the ring's colour is shifted from the background: 0 without a focus
        // ring even when focused, 1 with a ring at rest, 2 with ring and focus. The pixel at x 2
        // must stay at the plain background in all three, so the shift may not spread into the
        // face.
        int level;
    } cases[] = {{false, true, 0}, {true, false, 1}, {true, true, 2}};
    for (const auto& c : cases) {
        NRUITextFieldCell cell;
        cell.setHasFocusRing(c.ring);
        cell.setHasFocus(c.focus);
        const QImage image = drawBezel(cell);
        EXPECT_TRUE(near(uitest::pixelYUp(image, 1, 11), NRUIColor::nsColorWithLevel(background, c.level)))
            << c.ring << c.focus;
        EXPECT_TRUE(near(uitest::pixelYUp(image, 2, 11), background));
    }
}

TEST(NRUITextFieldCell, PlaceholderIsTheLabelColourAtHalfOpacityInBothStyles) {
    for (int style : {0, 1}) {
        NRUIColor::switchUIStyle(style);
        NRUITextFieldCell cell;
        // With brightness 1 the placeholder and selection colours are taken at level 1, while the
        // text colour is the one of level 0.
        cell.setBrightness(1);
        EXPECT_EQ(cell.placeholderColor(), NRUIColor::uiLabelFontColorWithLevel(1).withAlphaComponent(0.5f));
        EXPECT_EQ(cell.selectedTextBackgroundColor(), NRUIColor::uiControlActiveColorWithLevel(1));
        EXPECT_EQ(cell.selectedTextColor(), NRUIColor::uiControlFontActiveColorWithLevel(1));
        EXPECT_EQ(cell.textColor(), NRUIColor::uiTextFieldColorWithLevel(0));
    }
    // The style outlives the test, so later tests would run in style 1 without this line. The
    // checks above are EXPECTs, which do not return on failure, so it is reached even when one
    // fails.
    NRUIColor::switchUIStyle(0);
}

TEST(NRUITextField, FieldShowsTheCellsColoursAndAnswersTheThemingProtocol) {
    NRUITextField field;
    field.setPlaceholderString("Name");
    field.setBrightness(2);
    EXPECT_EQ(field.cell().brightness(), 2);
    // The line edit draws with its palette, so the cell's colours have to arrive there after the
    // brightness changes, without an explicit applyCell().
    const QPalette colors = field.palette();
    EXPECT_EQ(colors.color(QPalette::PlaceholderText), field.cell().placeholderColor().toQColor());
    EXPECT_EQ(colors.color(QPalette::Highlight), field.cell().selectedTextBackgroundColor().toQColor());
    EXPECT_EQ(colors.color(QPalette::HighlightedText), field.cell().selectedTextColor().toQColor());
    EXPECT_EQ(colors.color(QPalette::Text), field.cell().textColor().toQColor());
    EXPECT_EQ(field.placeholderText(), "Name");
    // The field keeps no colours by key. A lookup gives the error colour at level 2, the field's
    // brightness, and setting a colour leaves the list of keys empty.
    EXPECT_EQ(field.colorForKey(kNRUITextColorNormal), NRUIColor::uiErrorColorWithLevel(2));
    field.setColorForKey(uip::Color::rgb(1, 0, 0), kNRUITextColorNormal);
    EXPECT_TRUE(field.allColorKeys().isEmpty());
}

TEST(NRUITextField, ConfigureKeepsTextPlaceholderAndFlagsButNotTheFont) {
    NRUITextField field;
    field.setText("take 3");
    field.setPlaceholderString("Name");
    field.setReadOnly(true);
    field.setAlignment(Qt::AlignRight);
    field.setFont(QFont("Serif", 20));
    // Kept only to compare addresses. configure() puts a new cell in place, so a pointer or
    // reference obtained from cell() earlier no longer refers to the field's cell.
    NRUITextFieldCell* before = &field.cell();
    field.configure();
    EXPECT_NE(&field.cell(), before);
    EXPECT_EQ(field.text(), "take 3");
    EXPECT_EQ(field.placeholderText(), "Name");
    EXPECT_EQ(field.cell().placeholderString(), "Name");
    EXPECT_TRUE(field.isReadOnly());
    // The mask drops the vertical flags, so only the horizontal alignment has to survive.
    EXPECT_EQ(field.alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    EXPECT_EQ(field.font().family(), NRUIDefaultFontWithSize(11).qFont().family());
    EXPECT_EQ(field.font().pixelSize(), 11);
}

TEST(NRUITextField, TypingAndSelectingGoThroughTheLineEdit) {
    FieldWindow window;
    NRUITextField& field = *window.field;
    field.setFocus();
    EXPECT_TRUE(field.isTextFieldInFocus());
    QTest::keyClicks(&field, "hello world");
    EXPECT_EQ(field.text(), "hello world");
    // The cursor stands at 11 after typing, and five steps to the left bring it to 6, which
    // selects "world". The next typed text replaces the selection.
    for (int i = 0; i < 5; ++i)
        QTest::keyClick(&field, Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_EQ(field.selectedText(), "world");
    QTest::keyClicks(&field, "there");
    EXPECT_EQ(field.text(), "hello there");
    QTest::keyClick(&field, Qt::Key_Left, Qt::ShiftModifier);
    QImage image(window.window.size(), QImage::Format_ARGB32_Premultiplied);
    window.window.render(&image);
    uitest::saveSnapshot(image, "textfield-focused-selection");
}

TEST(NRUITextField, FocusedFieldShowsTheFocusRingAroundItsBezel) {
    FieldWindow window;
    const auto edgeColour = [&] {
        QImage image(window.window.size(), QImage::Format_ARGB32_Premultiplied);
        window.window.render(&image);
        // Column 10 is the field's leftmost one and row 20 is near the middle of its height, so
        // this samples the edge of the bezel away from the corners. The first call must come
        // before setFocus() to give the resting colour.
        return std::pair(image, image.pixelColor(10, 20));
    };
    const QColor unfocused = edgeColour().second;
    window.field->setFocus();
    const auto [image, focused] = edgeColour();
    uitest::saveSnapshot(image, "textfield-focus-ring");
    EXPECT_NE(focused, unfocused);
    const QColor highlight = window.field->palette().color(QPalette::Active, QPalette::Highlight);
    EXPECT_NEAR(focused.red(), highlight.red(), 2);
    EXPECT_NEAR(focused.green(), highlight.green(), 2);
    EXPECT_NEAR(focused.blue(), highlight.blue(), 2);
}

TEST(NRUITextField, TenPointTextMovesUpOnePointWhileEditing) {
    FieldWindow window;
    NRUITextField& field = *window.field;
    field.cell().setFont(NRUIDefaultFontWithSize(10));
    // The font was set on the cell directly; applyCell() carries it to the line edit before the
    // resting margins are read.
    field.applyCell();
    const QMargins resting = field.textMargins();
    field.setFocus();
    const QMargins editing = field.textMargins();
    // What the top margin loses the bottom one gains, so the text keeps its room and only moves
    // up. This is the field's counterpart of the cell's lift of 1, whose y axis points up.
    EXPECT_EQ(editing.top(), resting.top() - 1);
    EXPECT_EQ(editing.bottom(), resting.bottom() + 1);
}

TEST(NRUITextField, SelectTextOnFocusSelectsEverythingOnTheNextTurn) {
    for (bool select : {true, false}) {
        FieldWindow window;
        NRUITextField& field = *window.field;
        field.setText("take 3");
        field.setCursorPosition(2);
        field.setSelectTextOnFocus(select);
        // A press first gives the field focus and then places the cursor, which clears any
        // selection. Selecting all at once on focus would thus be undone, so it waits for the
        // event loop: nothing is selected here until processEvents() runs.
        QTest::mouseClick(&field, Qt::LeftButton, {}, QPoint(20, 11));
        EXPECT_TRUE(field.hasFocus());
        EXPECT_EQ(field.selectedText(), "");
        QApplication::processEvents();
        EXPECT_EQ(field.selectedText(), select ? "take 3" : "");
    }
}

TEST(NRUITextField, FieldOfAnInactiveWindowReportsNoFocus) {
    FieldWindow window;
    window.field->setFocus();
    QWidget other;
    other.show();
    other.activateWindow();
    // An ASSERT, since the check below would say nothing while the first window is still active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other, uitest::kStateWaitMs));
    EXPECT_FALSE(window.field->isTextFieldInFocus());
}

TEST(NRUITextField, PlaceholderAndTextShowInTheirColoursOnTheFaceOfEachBezelInBothStyles) {
    FieldWindow window;
    const QRectF field(10, 9, 160, 22); // y-up, as in the window
    QImage image(window.window.size(), QImage::Format_ARGB32_Premultiplied);
    // The face and the ink on it: the placeholder's or the text's colour, starting at the inset.
    const auto expectLook = [&](const char* name, const QColor& ink, double inset) {
        SCOPED_TRACE(name);
        image.fill(Qt::transparent);
        window.window.render(&image);
        uitest::saveSnapshot(image, name);
        const NRUITextFieldCell& cell = window.field->cell();
        const uip::Color face = NRUIColor::nsColorWithLevel(cell.backgroundColor(), cell.brightness());
        // Two columns in from the field's left edge at 10, past outline and ring. The next sample,
        // x 90 and y 9, is the middle of the bottom outline.
        EXPECT_TRUE(near(uitest::pixelYUp(image, 12, 20), face));
        EXPECT_TRUE(
            near(uitest::pixelYUp(image, 90, 9), NRUIColor::uiStrokeColorWithLevel(cell.brightness() - 1)));
        // The search area is 3 smaller on each side so that outline and ring are not taken for
        // text.
        const QRectF text = uitest::inkBounds(image, field.adjusted(3, 3, -3, -3), face.toQColor(), 30);
        // A failing ASSERT inside a lambda leaves only the lambda, so the later looks are still
        // checked.
        ASSERT_FALSE(text.isNull());
        EXPECT_NEAR(text.left(), field.left() + inset, 2);
        EXPECT_NEAR(text.center().y(), field.center().y(), 2);
        EXPECT_GT(uitest::colourCount(image, text, ink, 24), 5);
        // Nothing between the field and the other line edit.
        const QColor gap = uitest::pixelYUp(image, 175, 20);
        // The strip from 171 to 179 lies between the field's end at 170 and the other line edit's
        // start at 180. Its whole height must match the sampled gap colour.
        EXPECT_EQ(uitest::inkCount(image, QRectF(171, 0, 8, 40), gap, 2), 0);
    };
    // The placeholder is half transparent, so its pixels show a mix with the face. With a white
    // face and a black label at opacity 0.5, the ink to look for would be mid grey.
    const auto placeholderInk = [&] {
        const NRUITextFieldCell& cell = window.field->cell();
        const uip::Color face = NRUIColor::nsColorWithLevel(cell.backgroundColor(), cell.brightness());
        return face
            .blended(cell.placeholderColor().alphaComponent(), cell.placeholderColor().withAlphaComponent(1))
            .toQColor();
    };

    window.field->setPlaceholderString("Placeholder");
    expectLook("textfield-placeholder", placeholderInk(), 3);

    window.field->cell().setBezelStyle(Style::Rounded);
    window.field->setText("Rounded field");
    window.field->applyCell();
    expectLook("textfield-rounded-text", window.field->cell().textColor().toQColor(), 7);
    // The rounded corners leave the window behind them.
    EXPECT_EQ(uitest::pixelYUp(image, 10, 9), uitest::pixelYUp(image, 5, 5));

    NRUIColor::switchUIStyle(1);
    // configure() builds the cell anew in the new style. The rounded bezel set above does not
    // carry over, so the text is expected at the square inset again. The text must be emptied too,
    // because a line edit shows its placeholder only while it has no text.
    window.field->configure();
    window.field->setText("");
    window.field->setPlaceholderString("Light placeholder");
    expectLook("textfield-light-placeholder", placeholderInk(), 3);
    NRUIColor::switchUIStyle(0);
}

TEST(NRUITextField, UnderscoresShowAtEveryHeight) {
    // What the text adds to the empty field, in the rows of its lower half.
    const auto lowerInk = [](NRUITextField& field, const QString& text) {
        field.setText(QString());
        const QImage empty = field.grab().toImage();
        field.setText(text);
        const QImage written = field.grab().toImage();
        int ink = 0;
        for (int y = empty.height() / 2; y < empty.height(); ++y)
            for (int x = 0; x < empty.width(); ++x)
                ink += empty.pixel(x, y) != written.pixel(x, y) ? 1 : 0;
        return ink;
    };
    for (const int height : {20, 22, 24, 26}) {
        SCOPED_TRACE(height);
        FieldWindow window;
        window.field->setGeometry(10, 9, 160, height);
        EXPECT_GT(lowerInk(*window.field, QStringLiteral("__________")), 0) << "underscores";
        EXPECT_GT(lowerInk(*window.field, QStringLiteral("_")), 0) << "one underscore";
    }
}

/*
 * Builds the viewer's designed controls as children of a given window, placed by twip rectangles,
 * and hands back their pointers in a Form2Layout. Form2Builder fills that layout in the design's
 * order: the window's own controls, then the pictures, the read-outs and the definition panel. The
 * build must happen once per window, because every call adds a new set of children.
 * paintForm2Shapes draws the frame and the lines that are not controls; it paints with a QPainter
 * on the window, so it can only run while that window is painting.
 */
#include "form2_layout.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QScreen>

#include "artwork.h"
#include "controls.h"
#include "dose_maps.h"
#include "map_pictures.h"
#include "exit_sign.h"
#include "ui_fonts.h"

using veltaro::Picture;
using veltaro::twipsRect;
using veltaro::uiFont;

namespace {

// The same yellow that the text boxes' style sheet uses as their background, so the header panel
// matches them.
const QColor lightYellow(255, 255, 192);
const QColor pureBlue(0, 0, 255);
const QString meiryo = QStringLiteral("メイリオ");
const QString timesNewRoman = QStringLiteral("Times New Roman");
const QString pGothic = QStringLiteral("ＭＳ Ｐゴシック");

// Each control takes its design name as its object name. The text colour is set through the
// palette's WindowText role.
QLabel* makeLabel(QWidget* parent, const QString& name, const QString& caption, const QRect& geometry,
                  const QFont& font, const QColor& colour = Qt::black) {
  auto* label = new QLabel(caption, parent);
  label->setObjectName(name);
  label->setFont(font);
  label->setGeometry(geometry);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, colour);
  label->setPalette(palette);
  return label;
}

// A text box's colour comes from its style sheet rather than its palette. Every box gets the same
// Times New Roman 14.25 font, whatever the caller passes.
QLineEdit* makeTextBox(QWidget* parent, const QString& name, const QRect& geometry, const QColor& colour) {
  auto* box = new QLineEdit(parent);
  box->setObjectName(name);
  box->setGeometry(geometry);
  box->setFont(uiFont(timesNewRoman, 14.25));
  box->setStyleSheet(QStringLiteral("QLineEdit { background: rgb(255,255,192); color: %1; }").arg(colour.name()));
  return box;
}

// The command buttons look like those of the other windows.
QPushButton* makeButton(QWidget* parent, const QString& name, const QString& caption, QRect twips, const QFont& font) {
  // Unlike the other helpers, the rectangle here stays in twips and addButton converts it. That is
  // why the callers pass a plain QRect instead of twipsRect.
  QPushButton* button = veltaro::addButton(parent, caption, twips, font);
  button->setObjectName(name);
  return button;
}

// The panel's nine lines were laid out for a narrow Gothic face; the
// substitute face has taller lines, so its size is reduced until all nine fit.
QFont headerPanelFont(int clientHeight) {
  // The font shrinks one pixel at a time and stops at 8 px even if nine lines still do not fit.
  // For example, a 180 px panel with a 22 px line height needs 198 px, so the font shrinks until
  // the line height is 20 px or less.
  QFont font = uiFont(pGothic, 14.25);
  while (font.pixelSize() > 8 && 9 * QFontMetrics(font).height() > clientHeight)
    font.setPixelSize(font.pixelSize() - 1);
  return font;
}

// Creates the controls in the order of the design, which is also their
// stacking order where they overlap.
class Form2Builder {
 public:
  Form2Builder(QWidget& window, Form2Layout& out) : window_(window), out_(out) {}
  void buildWindow();

 private:
  void buildPictures();
  void buildReadouts();
  void buildDefinitionPanel();
  // The picture, its named lines entered in the layout.
  Picture* take(const maps::BuiltPicture& built) {
    // Each named line of a built picture is entered in the layout's lines by its name, together
    // with the picture and the line's id. lineControl later finds the line by that name.
    for (const maps::NamedLine& line : built.lines) out_.lines.insert(line.name, {built.picture, line.id});
    return built.picture;
  }

  QWidget& window_;
  Form2Layout& out_;
};

}  // namespace

void Form2Builder::buildWindow() {
  window_.setObjectName(QStringLiteral("Form2"));
  window_.setWindowTitle(QStringLiteral("  Dose distribution"));
  window_.setWindowIcon(veltaro::programIcon());
  // The window size is fixed at the design's size, converted from twips.
  window_.setFixedSize(twipsRect(0, 0, 22005, 11565).size());
  // The window is centred on the primary screen's available area. Without a screen it stays where
  // the window system put it.
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    window_.move(screen->availableGeometry().center() - window_.rect().center());

  const QFont hintFont = uiFont(meiryo, 11.25);
  makeLabel(&window_, QStringLiteral("Label6"), QStringLiteral("ファイルを選択"), twipsRect(300, 240, 1695, 360),
            uiFont(meiryo, 12), pureBlue);
  out_.fileList = new QListWidget(&window_);
  out_.fileList->setObjectName(QStringLiteral("File1"));
  out_.fileList->setGeometry(twipsRect(120, 600, 2895, 4170));
  out_.fileList->setFont(uiFont(pGothic, 12));
  makeLabel(&window_, QStringLiteral("Label7"), QStringLiteral("このファイルデータ"), twipsRect(240, 4920, 2175, 360),
            uiFont(meiryo, 12), pureBlue);

  out_.okButton = makeButton(&window_, QStringLiteral("Command14"), QStringLiteral("OK"), QRect(120, 8160, 2895, 855),
                             uiFont(timesNewRoman, 15.75));
  out_.okButton->setEnabled(false);  // until a file has been clicked

  // Hint slot 2 is created later, in buildReadouts, so the hints array is complete only after
  // buildWindow has finished.
  out_.hints[0] = makeLabel(&window_, QStringLiteral("Label32"), QStringLiteral("Axial 線量分布画像上で"),
                            twipsRect(480, 9120, 2400, 345), hintFont, pureBlue);
  out_.hints[1] = makeLabel(&window_, QStringLiteral("Label33"), QStringLiteral("マウスを動かすと"),
                            twipsRect(480, 9480, 1800, 345), hintFont, pureBlue);
  out_.hints[3] = makeLabel(&window_, QStringLiteral("Label36"), QStringLiteral("線量が表示されます"),
                            twipsRect(480, 9840, 2025, 345), hintFont, pureBlue);

  // The exit button shows only the exit-sign icon and has no caption.
  auto* exitButton = out_.exitButton = new QPushButton(&window_);
  exitButton->setObjectName(QStringLiteral("Command6"));
  exitButton->setGeometry(twipsRect(480, 10560, 495, 495));
  exitButton->setIcon(QIcon(exitSignIcon()));
  exitButton->setIconSize(QSize(32, 32));

  out_.resetButton = makeButton(&window_, QStringLiteral("Command1"), QStringLiteral("Reset"),
                                QRect(1560, 10560, 1335, 495), uiFont(timesNewRoman, 14.25));

  buildPictures();
  buildReadouts();
  buildDefinitionPanel();
}

void Form2Builder::buildPictures() {
  // Created in the design's order: primary, scattered, total.
  const struct {
    int kind;
    Picture** slot;
    QPoint topLeft;
  } axial[] = {{1, &out_.primaryMap, {3240, 120}}, {2, &out_.scatteredMap, {9480, 120}}, {0, &out_.totalMap, {15720, 120}}};
  for (const auto& a : axial) *a.slot = take(maps::buildAxialMapPicture(&window_, a.kind, a.topLeft));

  // The header panel's user scale is set to its client size in twips, so text is placed in twips
  // from the top-left corner. The font is sized to the client height first, and clear() then fills
  // the panel with the background.
  Picture* header = maps::makeMapPicture(&window_, QStringLiteral("Picture4"), twipsRect(120, 5280, 2895, 2775));
  header->setBackground(lightYellow);
  const QSize client = header->clientSize();
  header->setTextFont(headerPanelFont(client.height()));
  header->setScale(0, 0, client.width() * veltaro::kTwipsPerPixel, client.height() * veltaro::kTwipsPerPixel);
  header->clear();
  out_.headerPanel = header;

  out_.profilePlot = take(maps::buildProfilePlotPicture(&window_, {15720, 5640}));
  out_.sagittalMap = take(maps::buildSagittalMapPicture(&window_, {3240, 5640}));
  // The colour scale is not passed through take, so it adds no named lines to the layout.
  out_.colourScale = maps::buildColourScalePicture(&window_, {9960, 6840});
  makeLabel(&window_, QStringLiteral("Label24"), QStringLiteral("%"), twipsRect(11160, 10920, 240, 315),
            uiFont(timesNewRoman, 12));
}

void Form2Builder::buildReadouts() {
  const QFont small = uiFont(timesNewRoman, 14.25);
  const QFont large = uiFont(timesNewRoman, 15.75);
  const QFont unit = uiFont(timesNewRoman, 12);

  // The blanks in this caption leave room for the Text6 box created next. Because that box is
  // created after the label, it stacks on top of it.
  out_.hints[2] = makeLabel(&window_, QStringLiteral("Label35"),
                            QStringLiteral("中央より　　　 　mm    クリックで Axial plane を決定"),
                            twipsRect(3840, 11100, 5745, 345), uiFont(meiryo, 11.25));
  out_.sagittalPosition = makeTextBox(&window_, QStringLiteral("Text6"), twipsRect(4800, 11040, 855, 450), Qt::black);

  makeLabel(&window_, QStringLiteral("Label29"), QStringLiteral("Axial plane Y ="), twipsRect(10920, 6000, 1740, 315),
            small);
  out_.axialPlane = makeTextBox(&window_, QStringLiteral("Text4"), twipsRect(12720, 5925, 1695, 450), Qt::black);
  makeLabel(&window_, QStringLiteral("Label30"), QStringLiteral("mm"), twipsRect(14520, 6000, 420, 315), small);

  makeLabel(&window_, QStringLiteral("Label28"), QStringLiteral("X ="), twipsRect(13200, 6840, 435, 315), small);
  out_.pointerX = makeTextBox(&window_, QStringLiteral("Text5"), twipsRect(13800, 6840, 855, 450), Qt::black);
  makeLabel(&window_, QStringLiteral("Label31"), QStringLiteral("mm"), twipsRect(14760, 6840, 420, 315), small);

  makeLabel(&window_, QStringLiteral("Label37"), QStringLiteral("Z ="), twipsRect(13200, 7440, 405, 315), small);
  out_.pointerZ = makeTextBox(&window_, QStringLiteral("Text7"), twipsRect(13800, 7440, 855, 450), Qt::black);
  makeLabel(&window_, QStringLiteral("Label38"), QStringLiteral("mm"), twipsRect(14760, 7440, 420, 315), small);

  makeLabel(&window_, QStringLiteral("Label3"), QStringLiteral("Primary dose"), twipsRect(12000, 8040, 1665, 345),
            large);
  // The dose boxes are coloured by kind: red for primary, blue for scattered and black for total.
  out_.primaryDose =
      makeTextBox(&window_, QStringLiteral("Text1"), twipsRect(13800, 8040, 1095, 345), QColor(255, 0, 0));
  makeLabel(&window_, QStringLiteral("Label1"), QStringLiteral("%"), twipsRect(15000, 8040, 195, 285), unit);

  makeLabel(&window_, QStringLiteral("Label4"), QStringLiteral("Scattered dose"), twipsRect(11880, 8520, 1815, 345),
            large);
  out_.scatteredDose = makeTextBox(&window_, QStringLiteral("Text2"), twipsRect(13800, 8520, 1095, 345), pureBlue);
  makeLabel(&window_, QStringLiteral("Label2"), QStringLiteral("%"), twipsRect(15000, 8520, 195, 285), unit);

  makeLabel(&window_, QStringLiteral("Label5"), QStringLiteral("Total dose"), twipsRect(12360, 9000, 1335, 345), large);
  out_.totalDose = makeTextBox(&window_, QStringLiteral("Text3"), twipsRect(13800, 9000, 1095, 375), Qt::black);
  makeLabel(&window_, QStringLiteral("Label8"), QStringLiteral("%"), twipsRect(15000, 9000, 195, 285), unit);
}

void Form2Builder::buildDefinitionPanel() {
  const QFont font = uiFont(meiryo, 12);
  makeLabel(&window_, QStringLiteral("Label25"),
            QStringLiteral("ここで表示される線量（％）は、次式で定義した相対値です"), twipsRect(12480, 9840, 6480, 360),
            font, pureBlue);
  makeLabel(&window_, QStringLiteral("Label26"), QStringLiteral("軟部組織吸収線量"), twipsRect(14280, 10320, 1920, 360),
            font, pureBlue);
  makeLabel(&window_, QStringLiteral("Label27"), QStringLiteral("ファントムなしの時の、回転中心における空気カーマ"),
            twipsRect(12480, 10740, 5760, 360), font, pureBlue);
  makeLabel(&window_, QStringLiteral("Label34"), QStringLiteral("× 100 （％）"), twipsRect(18360, 10515, 1515, 360),
            font, pureBlue);
  // Picture8 is a plain label holding a pixmap, not a Picture.
  auto* puppy = new QLabel(&window_);
  puppy->setObjectName(QStringLiteral("Picture8"));
  puppy->setGeometry(twipsRect(20880, 10440, 480, 480));
  puppy->setPixmap(veltaro::puppyPicture());
}

// The controls belong to the window as its children. The layout returned by value only holds
// pointers to them.
Form2Layout buildForm2Layout(QWidget& window) {
  Form2Layout layout;
  Form2Builder(window, layout).buildWindow();
  return layout;
}

// Shape1 (the rounded frame of the definition), the fraction bar Line1 and
// the small decorative triangle Line34..Line36 lie on the window itself.
void paintForm2Shapes(QWidget& window) {
  QPainter painter(&window);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(Qt::black, 1));
  // The rounded frame spans twips 12120 to 20055 across and 9720 to 11295 down, enclosing the
  // definition labels. The half-pixel inset centres the 1 px antialiased stroke on whole pixels.
  const QRect frame = twipsRect(12120, 9720, 7935, 1575);
  painter.drawRoundedRect(QRectF(frame).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
  // Antialiasing is turned off again so the straight lines below stay one solid pixel wide.
  painter.setRenderHint(QPainter::Antialiasing, false);
  const auto at = [](int x, int y) { return QPoint(veltaro::twipsToPixels(x), veltaro::twipsToPixels(y)); };
  painter.setPen(QPen(pureBlue, 2));
  // The fraction bar sits at 10680 twips, between the numerator Label26 (which ends at 10680) and
  // the denominator Label27 (which starts at 10740).
  painter.drawLine(at(12360, 10680), at(18240, 10680));
  painter.setPen(QPen(Qt::black, 1));
  // The triangle's apex is at (20340, 10680) and its two black sides run down to a base at 10920.
  // The base is drawn in grey.
  painter.drawLine(at(20040, 10920), at(20340, 10680));
  painter.drawLine(at(20340, 10680), at(20640, 10920));
  painter.setPen(QPen(QColor(192, 192, 192), 1));
  painter.drawLine(at(20040, 10920), at(20640, 10920));
}

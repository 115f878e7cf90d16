#include "form2.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <cmath>

#include "artwork.h"
#include "dose_maps.h"
#include "exit_sign.h"
#include "header_panel.h"
#include "message_sink.h"
#include "number_format.h"
#include "readout.h"
#include "result_reader.h"
#include "shared_values.h"
#include "ui_fonts.h"

using veltaro::Picture;
using veltaro::twipsRect;
using veltaro::uiFont;

namespace {

const QColor lightYellow(255, 255, 192);
const QColor pureBlue(0, 0, 255);
const QString meiryo = QStringLiteral("メイリオ");
const QString timesNewRoman = QStringLiteral("Times New Roman");
const QString pGothic = QStringLiteral("ＭＳ Ｐゴシック");

QString text(double value) { return QString::fromStdString(veltaro::formatPlain(value)); }

QString percent(double fraction) { return QString::fromStdString(veltaro::formatNumber(100.0 * fraction, "##0.0")); }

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

QLineEdit* makeTextBox(QWidget* parent, const QString& name, const QRect& geometry, const QColor& colour) {
    auto* box = new QLineEdit(parent);
    box->setObjectName(name);
    box->setGeometry(geometry);
    box->setFont(uiFont(timesNewRoman, 14.25));
    box->setStyleSheet(QStringLiteral("QLineEdit { background: rgb(255,255,192); color: %1; }").arg(colour.name()));
    return box;
}

QPushButton* makeButton(QWidget* parent, const QString& name, const QString& caption, const QRect& geometry,
                        const QFont& font) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    button->setGeometry(geometry);
    button->setFont(font);
    button->setStyleSheet(QStringLiteral(
        "QPushButton { background: rgb(255,255,192); border: 1px solid rgb(120,120,120); }"
        "QPushButton:pressed { background: rgb(230,230,170); }"
        "QPushButton:disabled { color: rgb(160,160,160); }"));
    return button;
}

// A picture at a twips rectangle of the window, white unless told otherwise.
Picture* makePicture(QWidget* parent, const QString& name, const QRect& geometry) {
    auto* picture = new Picture(parent);
    picture->setObjectName(name);
    picture->setGeometry(geometry);
    picture->setBackground(Qt::white);
    picture->setForeground(Qt::black);
    picture->clear();
    return picture;
}

// A label inside a picture, positioned in twips from its client area.
QLabel* makePictureLabel(Picture* picture, const QString& name, const QString& caption, int leftTwips, int topTwips,
                         const QFont& font) {
    auto* label = new QLabel(caption, picture);
    label->setObjectName(name);
    label->setFont(font);
    label->adjustSize();
    label->move(picture->borderWidth() + veltaro::twipsToPixels(leftTwips),
                picture->borderWidth() + veltaro::twipsToPixels(topTwips));
    return label;
}

// The panel's nine lines were laid out for a narrow Gothic face; the
// substitute face has taller lines, so its size is reduced until all nine fit.
QFont headerPanelFont(int clientHeight) {
    QFont font = uiFont(pGothic, 14.25);
    while (font.pixelSize() > 8 && 9 * QFontMetrics(font).height() > clientHeight)
        font.setPixelSize(font.pixelSize() - 1);
    return font;
}

// Why a path given as a result file is not read, for the operator.
QString resultFileRefusal(const ResultFileCheck& check) {
    const QLocale english(QLocale::English);
    switch (check.kind) {
        case ResultFileKind::Missing: return QStringLiteral("ファイルがありません。");
        case ResultFileKind::Directory: return QStringLiteral("ファイルではなくフォルダです。");
        case ResultFileKind::Fifo: return QStringLiteral("ファイルではなく名前付きパイプ（FIFO）です。");
        case ResultFileKind::OtherKind: return QStringLiteral("ファイルではなくデバイスかソケットです。");
        case ResultFileKind::TooLarge:
            return QStringLiteral("大きさが %1 バイトあり、結果ファイル（%2 バイト）よりはるかに大きいので、結果ファイルではありません。")
                .arg(english.toString(qulonglong(check.size)), english.toString(qulonglong(resultFileLayoutBytes)));
        case ResultFileKind::File: break;
    }
    return QString();
}

}  // namespace

Form2::Form2(veltaro::SharedValues& shared, veltaro::MessageSink& messages, QWidget* parent)
    : QWidget(parent, Qt::Window), shared_(shared), messages_(messages) {
    buildWindow();
    windowLoaded();
}

void Form2::buildWindow() {
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("  Dose distribution"));
    setWindowIcon(veltaro::programIcon());
    setFixedSize(twipsRect(0, 0, 22005, 11565).size());
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    const QFont hintFont = uiFont(meiryo, 11.25);
    makeLabel(this, QStringLiteral("Label6"), QStringLiteral("ファイルを選択"), twipsRect(300, 240, 1695, 360),
              uiFont(meiryo, 12), pureBlue);
    fileList_ = new QListWidget(this);
    fileList_->setObjectName(QStringLiteral("File1"));
    fileList_->setGeometry(twipsRect(120, 600, 2895, 4170));
    fileList_->setFont(uiFont(pGothic, 12));
    connect(fileList_, &QListWidget::itemClicked, this, [this] { readSelectedHeader(); });
    connect(fileList_, &QListWidget::currentRowChanged, this, [this](int row) {
        // Keyboard moves select a file as a click does; mouse clicks are
        // handled by itemClicked once the button is released.
        if (row >= 0 && QApplication::mouseButtons() == Qt::NoButton) readSelectedHeader();
    });
    makeLabel(this, QStringLiteral("Label7"), QStringLiteral("このファイルデータ"), twipsRect(240, 4920, 2175, 360),
              uiFont(meiryo, 12), pureBlue);

    okButton_ = makeButton(this, QStringLiteral("Command14"), QStringLiteral("OK"), twipsRect(120, 8160, 2895, 855),
                           uiFont(timesNewRoman, 15.75));
    okButton_->setEnabled(false);  // until a file has been clicked
    connect(okButton_, &QPushButton::clicked, this, [this] { loadSelectedFile(); });

    hints_[0] = makeLabel(this, QStringLiteral("Label32"), QStringLiteral("Axial 線量分布画像上で"),
                          twipsRect(480, 9120, 2400, 345), hintFont, pureBlue);
    hints_[1] = makeLabel(this, QStringLiteral("Label33"), QStringLiteral("マウスを動かすと"),
                          twipsRect(480, 9480, 1800, 345), hintFont, pureBlue);
    hints_[3] = makeLabel(this, QStringLiteral("Label36"), QStringLiteral("線量が表示されます"),
                          twipsRect(480, 9840, 2025, 345), hintFont, pureBlue);

    auto* exitButton = new QPushButton(this);
    exitButton->setObjectName(QStringLiteral("Command6"));
    exitButton->setGeometry(twipsRect(480, 10560, 495, 495));
    exitButton->setIcon(QIcon(exitSignIcon()));
    exitButton->setIconSize(QSize(32, 32));
    connect(exitButton, &QPushButton::clicked, this, [this] { leaveToStart(); });

    auto* resetButton = makeButton(this, QStringLiteral("Command1"), QStringLiteral("Reset"),
                                   twipsRect(1560, 10560, 1335, 495), uiFont(timesNewRoman, 14.25));
    connect(resetButton, &QPushButton::clicked, this, [this] { resetViewer(); });

    buildPictures();
    buildReadouts();
    buildDefinitionPanel();
}

void Form2::buildPictures() {
    const QFont captionFont = uiFont(timesNewRoman, 15.75);
    const struct {
        int number;
        QRect geometry;
        const char* label;
        const char* caption;
    } axial[] = {
        {1, twipsRect(3240, 120, 6135, 5415), "Label13", "Primary dose"},
        {2, twipsRect(9480, 120, 6135, 5415), "Label21", "Scattered dose"},
        {3, twipsRect(15720, 120, 6135, 5415), "Label22", "Total dose"},
    };
    // Fixed axes of each axial map, then the blue cross-hair lines.
    const struct {
        const char* horizontalAxis;
        const char* verticalAxis;
        const char* ticks[4];
        const char* letters[2];
        const char* crossHair[2];
        double crossHairLeft, crossHairRight;
    } axes[] = {
        {"Line4", "Line5", {"Line13", "Line14", "Line17", "Line18"}, {"Label40", "Label41"}, {"Line27", "Line31"}, -200, 200},
        {"Line6", "Line7", {"Line19", "Line20", "Line21", "Line22"}, {"Label44", "Label43"}, {"Line28", "Line32"}, -203, 197},
        {"Line8", "Line9", {"Line23", "Line24", "Line25", "Line26"}, {"Label46", "Label45"}, {"Line29", "Line33"}, -203, 197},
    };
    for (std::size_t n = 0; n < 3; ++n) {
        Picture* picture = makePicture(this, QStringLiteral("Picture%1").arg(axial[n].number), axial[n].geometry);
        applyScale(*picture, axialMapScale);
        picture->setCursor(Qt::CrossCursor);
        pictures_[std::size_t(axial[n].number)] = picture;
        makePictureLabel(picture, axial[n].label, axial[n].caption, 120, 0, captionFont);
        const auto& a = axes[n];
        addLine(a.horizontalAxis, picture, {-203, 0, 202, 0}, Qt::black, true);
        addLine(a.verticalAxis, picture, {0, -170, 0, 170}, Qt::black, true);
        addLine(a.ticks[0], picture, {-100, -5, -100, 5}, Qt::black, true);
        addLine(a.ticks[1], picture, {100, -5, 100, 5}, Qt::black, true);
        addLine(a.ticks[2], picture, {-10, -100, 10, -100}, Qt::black, true);
        addLine(a.ticks[3], picture, {-10, 100, 10, 100}, Qt::black, true);
        addLetter(picture, QStringLiteral("X"), 181, -18)->setObjectName(a.letters[0]);
        addLetter(picture, QStringLiteral("Z"), 5, -170)->setObjectName(a.letters[1]);
        addLine(a.crossHair[0], picture, {a.crossHairLeft, 0, a.crossHairRight, 0}, pureBlue, false);
        addLine(a.crossHair[1], picture, {0, -178, 0, 182}, pureBlue, false);
        connect(picture, &Picture::mouseMoved, this, [this](double x, double y) { showAxialReadout(x, y); });
    }

    Picture* header = makePicture(this, QStringLiteral("Picture4"), twipsRect(120, 5280, 2895, 2775));
    header->setBackground(lightYellow);
    const QSize client = header->clientSize();
    header->setTextFont(headerPanelFont(client.height()));
    header->setScale(0, 0, client.width() * veltaro::kTwipsPerPixel, client.height() * veltaro::kTwipsPerPixel);
    header->clear();
    pictures_[4] = header;

    Picture* profile = makePicture(this, QStringLiteral("Picture5"), twipsRect(15720, 5640, 6135, 3855));
    applyScale(*profile, profilePlotScale);
    profile->setTextFont(uiFont(timesNewRoman, 14.25));
    profile->setCursor(Qt::CrossCursor);
    pictures_[5] = profile;
    makePictureLabel(profile, QStringLiteral("Label42"), QStringLiteral("Z = 0"), 120, 0, captionFont);
    addLine(QStringLiteral("Line30"), profile, {0, 0, 0, 200}, pureBlue, false);
    connect(profile, &Picture::mouseMoved, this, [this](double x, double) { showProfileReadout(x); });

    Picture* sagittal = makePicture(this, QStringLiteral("Picture6"), twipsRect(3240, 5640, 6255, 5415));
    applyScale(*sagittal, sagittalMapScale);
    sagittal->setCursor(Qt::CrossCursor);
    pictures_[6] = sagittal;
    makePictureLabel(sagittal, QStringLiteral("Label23"), QStringLiteral("Total dose (sagittal plane)"), 120, 0,
                     captionFont);
    addLine(QStringLiteral("Line2"), sagittal, {-206, 0, 210, 0}, Qt::black, true);
    addLine(QStringLiteral("Line3"), sagittal, {0, -160, 0, 166}, Qt::black, true);
    addLine(QStringLiteral("Line11"), sagittal, {-100, -5, -100, 5}, Qt::black, true);
    addLine(QStringLiteral("Line12"), sagittal, {100, -5, 100, 5}, Qt::black, true);
    addLine(QStringLiteral("Line15"), sagittal, {-5, -100, 5, -100}, Qt::black, true);
    addLine(QStringLiteral("Line16"), sagittal, {-5, 100, 5, 100}, Qt::black, true);
    addLetter(sagittal, QStringLiteral("Y"), 186, -18)->setObjectName(QStringLiteral("Label39"));
    addLetter(sagittal, QStringLiteral("Z"), 2, -154)->setObjectName(QStringLiteral("Label47"));
    addLine(QStringLiteral("Line10"), sagittal, {0, -160, 0, 166}, pureBlue, false);
    connect(sagittal, &Picture::mouseMoved, this, [this](double x, double) { showSagittalPosition(x); });
    connect(sagittal, &Picture::mousePressed, this, [this](double x, double) { selectAxialPlane(x); });

    Picture* scale = makePicture(this, QStringLiteral("Picture7"), twipsRect(9960, 6840, 1455, 4095));
    applyScale(*scale, colourScaleScale);
    pictures_[7] = scale;
    const QFont scaleFont = uiFont(timesNewRoman, 12);
    const struct {
        const char* name;
        const char* caption;
        int left, top;
    } ticks[] = {{"Label10", "100", 960, 0},  {"Label11", "90", 1080, 360},  {"Label14", "80", 1080, 720},
                 {"Label15", "70", 1080, 1080}, {"Label9", "60", 1080, 1500},  {"Label16", "50", 1080, 1875},
                 {"Label17", "40", 1080, 2280}, {"Label18", "30", 1080, 2640}, {"Label19", "20", 1080, 3000},
                 {"Label20", "10", 1080, 3420}, {"Label12", "0", 1200, 3720}};
    for (const auto& tick : ticks) makePictureLabel(scale, tick.name, tick.caption, tick.left, tick.top, scaleFont);
    makeLabel(this, QStringLiteral("Label24"), QStringLiteral("%"), twipsRect(11160, 10920, 240, 315), scaleFont);
}

void Form2::buildReadouts() {
    const QFont small = uiFont(timesNewRoman, 14.25);
    const QFont large = uiFont(timesNewRoman, 15.75);
    const QFont unit = uiFont(timesNewRoman, 12);

    hints_[2] = makeLabel(this, QStringLiteral("Label35"),
                          QStringLiteral("中央より　　　 　mm    クリックで Axial plane を決定"),
                          twipsRect(3840, 11100, 5745, 345), uiFont(meiryo, 11.25));
    texts_[6] = makeTextBox(this, QStringLiteral("Text6"), twipsRect(4800, 11040, 855, 450), Qt::black);

    makeLabel(this, QStringLiteral("Label29"), QStringLiteral("Axial plane Y ="), twipsRect(10920, 6000, 1740, 315), small);
    texts_[4] = makeTextBox(this, QStringLiteral("Text4"), twipsRect(12720, 5925, 1695, 450), Qt::black);
    makeLabel(this, QStringLiteral("Label30"), QStringLiteral("mm"), twipsRect(14520, 6000, 420, 315), small);

    makeLabel(this, QStringLiteral("Label28"), QStringLiteral("X ="), twipsRect(13200, 6840, 435, 315), small);
    texts_[5] = makeTextBox(this, QStringLiteral("Text5"), twipsRect(13800, 6840, 855, 450), Qt::black);
    makeLabel(this, QStringLiteral("Label31"), QStringLiteral("mm"), twipsRect(14760, 6840, 420, 315), small);

    makeLabel(this, QStringLiteral("Label37"), QStringLiteral("Z ="), twipsRect(13200, 7440, 405, 315), small);
    texts_[7] = makeTextBox(this, QStringLiteral("Text7"), twipsRect(13800, 7440, 855, 450), Qt::black);
    makeLabel(this, QStringLiteral("Label38"), QStringLiteral("mm"), twipsRect(14760, 7440, 420, 315), small);

    makeLabel(this, QStringLiteral("Label3"), QStringLiteral("Primary dose"), twipsRect(12000, 8040, 1665, 345), large);
    texts_[1] = makeTextBox(this, QStringLiteral("Text1"), twipsRect(13800, 8040, 1095, 345), QColor(255, 0, 0));
    makeLabel(this, QStringLiteral("Label1"), QStringLiteral("%"), twipsRect(15000, 8040, 195, 285), unit);

    makeLabel(this, QStringLiteral("Label4"), QStringLiteral("Scattered dose"), twipsRect(11880, 8520, 1815, 345), large);
    texts_[2] = makeTextBox(this, QStringLiteral("Text2"), twipsRect(13800, 8520, 1095, 345), pureBlue);
    makeLabel(this, QStringLiteral("Label2"), QStringLiteral("%"), twipsRect(15000, 8520, 195, 285), unit);

    makeLabel(this, QStringLiteral("Label5"), QStringLiteral("Total dose"), twipsRect(12360, 9000, 1335, 345), large);
    texts_[3] = makeTextBox(this, QStringLiteral("Text3"), twipsRect(13800, 9000, 1095, 375), Qt::black);
    makeLabel(this, QStringLiteral("Label8"), QStringLiteral("%"), twipsRect(15000, 9000, 195, 285), unit);
}

void Form2::buildDefinitionPanel() {
    const QFont font = uiFont(meiryo, 12);
    makeLabel(this, QStringLiteral("Label25"), QStringLiteral("ここで表示される線量（％）は、次式で定義した相対値です"),
              twipsRect(12480, 9840, 6480, 360), font, pureBlue);
    makeLabel(this, QStringLiteral("Label26"), QStringLiteral("軟部組織吸収線量"), twipsRect(14280, 10320, 1920, 360),
              font, pureBlue);
    makeLabel(this, QStringLiteral("Label27"), QStringLiteral("ファントムなしの時の、回転中心における空気カーマ"),
              twipsRect(12480, 10740, 5760, 360), font, pureBlue);
    makeLabel(this, QStringLiteral("Label34"), QStringLiteral("× 100 （％）"), twipsRect(18360, 10515, 1515, 360), font,
              pureBlue);
    auto* puppy = new QLabel(this);
    puppy->setObjectName(QStringLiteral("Picture8"));
    puppy->setGeometry(twipsRect(20880, 10440, 480, 480));
    puppy->setPixmap(veltaro::puppyPicture());
}

// Shape1 (the rounded frame of the definition), the fraction bar Line1 and
// the small decorative triangle Line34..Line36 lie on the window itself.
void Form2::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::black, 1));
    const QRect frame = twipsRect(12120, 9720, 7935, 1575);
    painter.drawRoundedRect(QRectF(frame).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    painter.setRenderHint(QPainter::Antialiasing, false);
    const auto at = [](int x, int y) { return QPoint(veltaro::twipsToPixels(x), veltaro::twipsToPixels(y)); };
    painter.setPen(QPen(pureBlue, 2));
    painter.drawLine(at(12360, 10680), at(18240, 10680));
    painter.setPen(QPen(Qt::black, 1));
    painter.drawLine(at(20040, 10920), at(20340, 10680));
    painter.drawLine(at(20340, 10680), at(20640, 10920));
    painter.setPen(QPen(QColor(192, 192, 192), 1));
    painter.drawLine(at(20040, 10920), at(20640, 10920));
}

void Form2::addLine(const QString& name, Picture* picture, QLineF line, const QColor& colour, bool visible) {
    Picture::OverlayLine overlay;
    overlay.line = line;
    overlay.units = Picture::Units::User;
    overlay.colour = colour;
    overlay.visible = visible;
    lines_.insert(name, {picture, picture->addOverlayLine(overlay)});
}

// Axis letters: labels whose top-left corner sits at a point in the picture's units.
QLabel* Form2::addLetter(Picture* picture, const QString& letter, double x, double y) {
    auto* label = new QLabel(letter, picture);
    label->setFont(uiFont(timesNewRoman, 14.25));
    label->adjustSize();
    const QPoint pixel = picture->toPixel(x, y);
    label->move(pixel.x() + picture->borderWidth(), pixel.y() + picture->borderWidth());
    return label;
}

const Picture::OverlayLine& Form2::lineControl(const QString& name) const {
    const LineControl control = lines_.value(name);
    return control.picture->overlayLine(control.id);
}

void Form2::setLineVisible(const QString& name, bool visible) {
    const LineControl control = lines_.value(name);
    control.picture->setOverlayVisible(control.id, visible);
}

void Form2::moveVertical(const QString& name, double x) {
    const LineControl control = lines_.value(name);
    QLineF line = control.picture->overlayLine(control.id).line;
    line.setP1({x, line.y1()});
    line.setP2({x, line.y2()});
    control.picture->moveOverlayLine(control.id, line);
}

void Form2::moveHorizontal(const QString& name, double y) {
    const LineControl control = lines_.value(name);
    QLineF line = control.picture->overlayLine(control.id).line;
    line.setP1({line.x1(), y});
    line.setP2({line.x2(), y});
    control.picture->moveOverlayLine(control.id, line);
}

namespace {

const char* const crossHairLines[] = {"Line27", "Line28", "Line29", "Line30", "Line31", "Line32", "Line33"};

}  // namespace

void Form2::windowLoaded() {
    drawColourScale(*pictures_[7]);
    setLineVisible(QStringLiteral("Line10"), false);
    for (const char* name : crossHairLines) setLineVisible(name, false);
    resultLoaded_ = false;
}

void Form2::resetForShow() {
    fileList_->clear();
    const QStringList names =
        QDir::current().entryList({QStringLiteral("*.dos3")}, QDir::Files, QDir::Name | QDir::IgnoreCase);
    fileList_->addItems(names);
    clearPictures({pictures_[4], pictures_[1], pictures_[2], pictures_[3], pictures_[5], pictures_[6]});
    clearTexts();
    for (QLabel* hint : hints_) hint->hide();
    okButton_->setEnabled(false);
}

bool Form2::selectFile(const QString& name) {
    const auto items = fileList_->findItems(name, Qt::MatchExactly);
    if (items.isEmpty()) return false;
    const QSignalBlocker blocker(fileList_);
    fileList_->setCurrentItem(items.front());
    readSelectedHeader();
    return true;
}

bool Form2::loadFile(const QString& name) {
    if (!selectFile(name) || !okButton_->isEnabled()) return false;
    loadSelectedFile();
    return true;
}

void Form2::selectSlab(int slab) { selectAxialPlane(5.0 * slab - 2.0); }

void Form2::readSelectedHeader() {
    const QListWidgetItem* item = fileList_->currentItem();
    if (!item) return;
    const QString name = item->text();
    const std::filesystem::path path = QDir::current().filePath(name).toStdString();
    const ResultFileCheck check = checkResultFile(path);
    const auto header = check.kind == ResultFileKind::File ? readResultHeader(path) : std::nullopt;
    if (!header) {
        // Nothing of the window changes, but "OK" must not load a file whose
        // header could not be read.
        okButton_->setEnabled(false);
        messages_.show(check.kind == ResultFileKind::File
                           ? QStringLiteral("ファイル %1 の条件（先頭の 7 行）を読めません。").arg(name)
                           : QStringLiteral("ファイル %1 を読みません：%2").arg(name, resultFileRefusal(check)),
                       veltaro::MessageIcon::Exclamation);
        return;
    }
    shared_.PhantomCode = short(header->phantomCode);
    shared_.LungDensity = header->lungDensity;
    outline_ = phantomOutline(header->phantomCode);

    Picture& panel = *pictures_[4];
    panel.clear();
    for (const QString& line : headerPanelLines(*header)) panel.print(line);
    okButton_->setEnabled(true);
}

void Form2::loadSelectedFile() {
    const QListWidgetItem* item = fileList_->currentItem();
    if (!item) return;
    const QString name = item->text();
    // Disabled at once, so that the load cannot be started twice.
    okButton_->setEnabled(false);
    const DoseLoad load = loadResultFile(QDir::current().filePath(name).toStdString(), cube_);

    clearPictures({pictures_[1], pictures_[2], pictures_[3], pictures_[5], pictures_[6]});
    drawAxialMaps(cube_, 1, axialPicturesByKind());
    drawPhantomOutline(outline_, shared_.Pi, axialPicturesByKind());
    texts_[4]->setText(QString::fromStdString(slabRangeText(1)));
    drawSagittalMap(cube_, outline_, *pictures_[6]);
    selectedSlab_ = 1;
    halfWidth_ = drawProfilePlot(cube_, selectedSlab_, outline_, *pictures_[5]);
    moveVertical(QStringLiteral("Line10"), 0);
    setLineVisible(QStringLiteral("Line10"), true);
    for (QLabel* hint : hints_) hint->show();
    resultLoaded_ = true;

    const QLocale english(QLocale::English);
    if (load.file.kind != ResultFileKind::File) {
        messages_.show(QStringLiteral("ファイル %1 を読みません：%2").arg(name, resultFileRefusal(load.file)),
                       veltaro::MessageIcon::Exclamation);
    } else if (load.read < DoseCube::valuesInFile) {
        QString detail;
        if (load.unreadable > 0)
            detail += QStringLiteral("%1 個の値は数値として読めませんでした。").arg(english.toString(qulonglong(load.unreadable)));
        if (load.missing() > 0)
            detail += QStringLiteral("%1 個の値はファイルにありません。").arg(english.toString(qulonglong(load.missing())));
        messages_.show(QStringLiteral("ファイル %1 は不完全です。%2 個の線量値のうち %3 個を読みました。%4"
                                      "読めなかった値は 0 として表示しています。")
                           .arg(name)
                           .arg(english.toString(qulonglong(DoseCube::valuesInFile)))
                           .arg(english.toString(qulonglong(load.read)))
                           .arg(detail),
                       veltaro::MessageIcon::Exclamation);
    }
}

void Form2::resetViewer() {
    clearTexts();
    clearPictures({pictures_[1], pictures_[2], pictures_[3], pictures_[4], pictures_[5], pictures_[6]});
    moveVertical(QStringLiteral("Line10"), 0);
    setLineVisible(QStringLiteral("Line10"), false);
    for (const char* name : crossHairLines) setLineVisible(name, false);
    okButton_->setEnabled(false);
    resultLoaded_ = false;
}

void Form2::leaveToStart() {
    emit backToStart();
    hide();
}

// Closing by the frame ends this window's life as the operator sees it:
// whatever it showed is gone, and the next opening starts as a new window.
void Form2::closeEvent(QCloseEvent* event) {
    event->accept();
    emit backToStart();
    clearTexts();
    clearPictures({pictures_[1], pictures_[2], pictures_[3], pictures_[4], pictures_[5], pictures_[6]});
    fileList_->clear();
    okButton_->setEnabled(false);
    moveVertical(QStringLiteral("Line10"), 0);
    windowLoaded();
}

void Form2::clearTexts() {
    for (std::size_t n = 1; n <= 7; ++n) texts_[n]->clear();
}

void Form2::clearPictures(std::initializer_list<Picture*> pictures) {
    for (Picture* picture : pictures) picture->clear();
}

std::array<Picture*, 3> Form2::axialPicturesByKind() const { return {pictures_[3], pictures_[1], pictures_[2]}; }

void Form2::showDoses(int column, int row) {
    for (int kind = 1; kind <= 3; ++kind)
        texts_[std::size_t(kind)]->setText(percent(cube_.at(kind % 3, column, selectedSlab_, row)));
}

void Form2::showAxialReadout(double x, double y) {
    if (!resultLoaded_) return;
    x = std::round(x);
    y = std::round(y);
    const auto cell = axialCell(x, y, outline_);
    if (!cell) {
        for (const char* name : crossHairLines) setLineVisible(name, false);
        for (std::size_t n : {5u, 7u, 1u, 2u, 3u}) texts_[n]->clear();
        return;
    }
    for (const char* name : {"Line27", "Line28", "Line29"}) moveHorizontal(name, y);
    for (const char* name : {"Line30", "Line31", "Line32", "Line33"}) moveVertical(name, x);
    for (const char* name : crossHairLines) setLineVisible(name, true);
    texts_[5]->setText(text(x));
    texts_[7]->setText(text(-y));
    showDoses(cell->column, cell->row);
}

void Form2::showProfileReadout(double x) {
    if (!resultLoaded_) return;
    x = std::round(x);
    const auto column = profileColumn(x, halfWidth_);
    const char* const verticals[] = {"Line31", "Line32", "Line33", "Line30"};
    if (!column) {
        for (const char* name : verticals) setLineVisible(name, false);
        return;
    }
    for (const char* name : verticals) {
        moveVertical(name, x);
        setLineVisible(name, true);
    }
    texts_[5]->setText(text(std::fabs(x)));
    texts_[7]->setText(QStringLiteral("0"));
    showDoses(*column, 1);
}

void Form2::selectAxialPlane(double x) {
    if (!resultLoaded_) return;
    x = std::round(x);
    const auto slab = slabForSagittalClick(x);
    if (!slab) return;
    clearPictures({pictures_[1], pictures_[2], pictures_[3], pictures_[5]});
    moveVertical(QStringLiteral("Line10"), planeMarkerPosition(x));
    selectedSlab_ = *slab;
    texts_[4]->setText(QString::fromStdString(slabRangeText(selectedSlab_)));
    drawAxialMaps(cube_, selectedSlab_, axialPicturesByKind());
    drawPhantomOutline(outline_, shared_.Pi, axialPicturesByKind());
    halfWidth_ = drawProfilePlot(cube_, selectedSlab_, outline_, *pictures_[5]);
    setLineVisible(QStringLiteral("Line10"), true);
}

void Form2::showSagittalPosition(double x) {
    if (!resultLoaded_) return;
    x = std::round(x);
    texts_[6]->setText(x >= -200 && x <= 200 ? text(x) : text(selectedSlab_));
}

// The voxel window as the operator uses it: listed in the viewer's file
// list, opened, read out with the pointer, the crossing moved by a click,
// "no data" said where there is none, and a companion left out with its
// notice; veltaro-render's picture of it.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <QApplication>
#include <QImage>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "dvh_widget.h"
#include "form2.h"
#include "message_sink.h"
#include "plane_widget.h"
#include "shared_values.h"
#include "voxel_result_fixture.h"
#include "voxel_view.h"

namespace fs = std::filesystem;

namespace {

// Each test gets its own temporary directory and a sink that records messages. The view lives in a
// member so the reference openView returns stays valid for the whole test.
class VoxelWindow : public ::testing::Test {
 protected:
  fs::path dir() const { return directory.path().toStdString(); }
  // Opens the fixture's dose with an empty data directory and expects success. It then shows the
  // window and waits until it is exposed before any mouse event is sent to its planes.
  VoxelView& openView(const VoxelFixture& f) {
    view = std::make_unique<VoxelView>(messages);
    EXPECT_TRUE(view->open(QString::fromStdString(f.dose.string()), QString()));
    view->resize(1360, 940);
    view->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    return *view;
  }
  QTemporaryDir directory;
  veltaro::RecordingMessageSink messages;
  std::unique_ptr<VoxelView> view;
};

// Sends a button-less MouseMove to the widget point of a plane pixel. sendEvent delivers it at
// once, so the read-out has changed when the call returns.
void moveOver(PlaneWidget* plane, int column, int row) {
  const QPoint at = plane->pointOf(column, row);
  QMouseEvent move(QEvent::MouseMove, at, plane->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(plane, &move);
}

// Sends only a press. The tests expect the crossing to have moved right after it.
void click(PlaneWidget* plane, int column, int row) {
  const QPoint at = plane->pointOf(column, row);
  QMouseEvent press(QEvent::MouseButtonPress, at, plane->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(plane, &press);
}

}  // namespace

// Only body.nrrd, which has a run record beside it, may be listed. The copied loose.nrrd has no
// record, and the subdirectory's files do not appear. Selecting it opens the voxel window with no
// messages and disables the OK button.
TEST_F(VoxelWindow, TheViewerListsAVoxelResultAndOpensItsWindow) {
  writeVoxelFixture(dir(), "body");
  // A NRRD without a voxel run's record is not listed.
  writeVoxelFixture(dir() / "other", "body");
  fs::copy_file(dir() / "other" / "body.nrrd", dir() / "loose.nrrd");
  veltaro::SharedValues shared;
  Form2 form(shared, messages, directory.path());
  form.resetForShow();
  QStringList names;
  for (int n = 0; n < form.controls().fileList->count(); ++n) names << form.controls().fileList->item(n)->text();
  EXPECT_EQ(names, QStringList{QStringLiteral("body.nrrd\n（ボクセル世界の結果）")});
  ASSERT_TRUE(form.selectFile(QStringLiteral("body.nrrd\n（ボクセル世界の結果）")));
  ASSERT_NE(form.voxelView(), nullptr);
  EXPECT_TRUE(form.voxelView()->isVisible());
  EXPECT_TRUE(form.voxelView()->loaded());
  EXPECT_FALSE(form.controls().okButton->isEnabled());
  EXPECT_TRUE(messages.messages.empty());
  EXPECT_EQ(form.voxelView()->scene().doseName, "body.nrrd");
}

// Voxel (3, 2, 1) reads 10.11 % ± 0.10. Its position shows the U+2212 minus sign that fixed
// writes. The scattered dose shows 3 places because its sd lies between 0.01 and 0.1.
TEST_F(VoxelWindow, ReadsOutTheDoseItsSigmaThePositionAndTheOrgan) {
  VoxelView& v = openView(writeVoxelFixture(dir(), "body"));
  v.showReadout({3, 2, 1});
  EXPECT_EQ(v.readoutText(QStringLiteral("VoxelDose")), QStringLiteral("全線量：10.11 %（空気カーマ比）"));
  EXPECT_EQ(v.readoutText(QStringLiteral("VoxelUncertainty")), QStringLiteral("不確かさ (1σ)：± 0.10 %（相対 1.0 %）"));
  EXPECT_EQ(v.readoutText(QStringLiteral("VoxelPosition")),
            QStringLiteral("位置（LPS）：x = −3.0 mm、y = −3.0 mm、z = −3.0 mm\nボクセル (3, 2, 1)"));
  EXPECT_EQ(v.readoutText(QStringLiteral("VoxelOrgan")), QStringLiteral("臓器：Liver"));
  v.setComponent(2);
  v.showReadout({3, 2, 1});
  EXPECT_TRUE(v.readoutText(QStringLiteral("VoxelDose")).startsWith(QStringLiteral("散乱線：4.044 %")))
      << v.readoutText(QStringLiteral("VoxelDose")).toStdString();
  // The organ table with sigma and relative sigma.
  QTableWidget* table = v.organTable();
  // Liver's relative 1σ, 1.22, is 100 × 0.25 / 20.50 with 2 places.
  ASSERT_EQ(table->rowCount(), 2);
  EXPECT_EQ(table->item(0, 0)->text(), QStringLiteral("Liver"));
  EXPECT_EQ(table->item(0, 2)->text(), QStringLiteral("20.50"));
  EXPECT_EQ(table->item(0, 3)->text(), QStringLiteral("0.25"));
  EXPECT_EQ(table->item(0, 4)->text(), QStringLiteral("1.22"));
  ASSERT_EQ(v.dvhCurves().size(), 2u);
  EXPECT_EQ(v.dvhCurves()[1].voxelsWithDose, 142);
  EXPECT_TRUE(v.notice().isEmpty());
}

TEST_F(VoxelWindow, ThePointerReadsAndAClickMovesTheOtherPlanes) {
  VoxelView& v = openView(writeVoxelFixture(dir(), "body"));
  PlaneWidget* axial = v.plane(PlaneKind::Axial);
  PlaneWidget* coronal = v.plane(PlaneKind::Coronal);
  // Axial column 6, row 5: voxel (6, 5, k of the crossing).
  const int k = v.crossing()[2];
  moveOver(axial, 6, 5);
  EXPECT_TRUE(v.readoutText(QStringLiteral("VoxelPosition")).contains(QStringLiteral("ボクセル (6, 5, %1)").arg(k)));
  EXPECT_EQ(v.readoutText(QStringLiteral("VoxelOrgan")), QStringLiteral("臓器：Lung"));
  click(axial, 6, 5);
  EXPECT_EQ(v.crossing(), (std::array<int, 3>{6, 5, k}));
  // The coronal plane now lies at y of row 5: -7 + 10 = 3 mm.
  EXPECT_EQ(coronal->plane().fixedIndex, 5);
  EXPECT_DOUBLE_EQ(coronal->plane().positionMm, 3.0);
  EXPECT_EQ(v.plane(PlaneKind::Sagittal)->plane().fixedIndex, 6);
  // A click on the coronal plane's top row moves the axial plane to the head's end.
  click(coronal, 2, 0);
  EXPECT_EQ(v.crossing(), (std::array<int, 3>{2, 5, 5}));
  EXPECT_EQ(axial->plane().fixedIndex, 5);
  EXPECT_DOUBLE_EQ(axial->plane().positionMm, 5.0);
}

TEST_F(VoxelWindow, OutsideTheDoseGridIsNoData) {
  // The dose grid has only 4 cells along x, so voxel x = 9 lies outside it and also has no
  // uncertainty.
  VoxelView& v = openView(writeVoxelFixture(dir(), "body", {.cellsX = 4}));
  v.showReadout({9, 2, 1});
  EXPECT_EQ(v.readoutText(QStringLiteral("VoxelDose")), QStringLiteral("全線量：データなし（線量格子の外）"));
  EXPECT_EQ(v.readoutText(QStringLiteral("VoxelUncertainty")), QStringLiteral("不確かさ (1σ)：—"));
}

TEST_F(VoxelWindow, ACellWithoutValueIsNoData) {
  VoxelView& v = openView(writeVoxelFixture(dir(), "body"));
  // In this fixture, voxel (8, 6, 4) lies in a dose cell that has no value.
  v.showReadout({8, 6, 4});
  EXPECT_EQ(v.readoutText(QStringLiteral("VoxelDose")), QStringLiteral("全線量：データなし（値なし）"));
}

TEST_F(VoxelWindow, ACompanionOfAnotherRunIsLeftOutWithANotice) {
  const VoxelFixture f = writeVoxelFixture(dir(), "body");
  // The sd of a run written with other axes replaces body's sd. Its digest no longer matches the
  // record, so it is left out with a notice and the uncertainty reads unknown.
  const VoxelFixture g = writeVoxelFixture(dir() / "other", "body", {.axes = "RPS"});
  fs::copy_file(g.sd, f.sd, fs::copy_options::overwrite_existing);
  VoxelView& v = openView(f);
  EXPECT_EQ(v.notice(), QStringLiteral("body-sd.nrrd は表示しません：別の計算のファイルです（SHA-256 が body.run.json "
                                       "の記録と一致しません）。"));
  v.showReadout({3, 2, 1});
  EXPECT_EQ(v.readoutText(QStringLiteral("VoxelUncertainty")),
            QStringLiteral("不確かさ (1σ)：不明（body-sd.nrrd が使えません）"));
}

TEST_F(VoxelWindow, AMissingWorldShowsTheDoseAlone) {
  const VoxelFixture f = writeVoxelFixture(dir(), "body");
  // With the world file removed, the dose is still shown, but the organ is unknown and the DVH has
  // no curves, only a message.
  fs::remove(f.world);
  VoxelView& v = openView(f);
  EXPECT_TRUE(v.notice().contains(QStringLiteral("ボクセル世界 world.json が見つかりません")))
      << v.notice().toStdString();
  v.showReadout({1, 1, 0});
  EXPECT_EQ(v.readoutText(QStringLiteral("VoxelOrgan")), QStringLiteral("臓器：不明（ボクセル世界が使えません）"));
  EXPECT_TRUE(v.dvhCurves().empty());
  EXPECT_FALSE(v.dvhWidget()->message().isEmpty());
}

TEST_F(VoxelWindow, AnUnreadableDoseVolumeIsSaid) {
  const VoxelFixture f = writeVoxelFixture(dir(), "body");
  // Overwrites the dose with a header that ends before any sizes. open fails and exactly one
  // message names the file.
  std::FILE* file = std::fopen(f.dose.c_str(), "w");
  std::fputs("NRRD0004\ntype: double\n\n", file);
  std::fclose(file);
  VoxelView v(messages);
  EXPECT_FALSE(v.open(QString::fromStdString(f.dose.string()), QString()));
  ASSERT_EQ(messages.messages.size(), 1u);
  EXPECT_TRUE(messages.messages[0].text.startsWith(QStringLiteral("線量ファイル body.nrrd を読めません：")))
      << messages.messages[0].text.toStdString();
}

TEST_F(VoxelWindow, TheRenderToolDrawsTheWindow) {
  const VoxelFixture f = writeVoxelFixture(dir(), "body");
  const fs::path png = dir() / "out.png";
  // Turns the result of std::system into the exit code, or −1 when the tool did not exit normally.
  const auto status = [](const std::string& command) {
    const int s = std::system(command.c_str());
    return WIFEXITED(s) ? WEXITSTATUS(s) : -1;
  };
  EXPECT_EQ(status(std::string(RENDER_PATH) + " '" + f.dose.string() + "' '" + png.string() + "'"), 0);
  const QImage picture(QString::fromStdString(png.string()));
  EXPECT_GE(picture.width(), 1000);
  // A slab is for result files only.
  EXPECT_EQ(status(std::string(RENDER_PATH) + " '" + f.dose.string() + "' '" + png.string() + "' 3 2>/dev/null"), 2);
  EXPECT_EQ(
      status(std::string(RENDER_PATH) + " '" + (dir() / "none.nrrd").string() + "' '" + png.string() + "' 2>/dev/null"),
      1);
}

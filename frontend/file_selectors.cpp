#include "file_selectors.h"

#include <QDir>
#include <QStorageInfo>
#include <QStyle>

#include "halvit_file.h"
#include "own_tables.h"

namespace veltaro {

DriveList::DriveList(QWidget* parent) : QComboBox(parent) {
  refresh();
  connect(this, &QComboBox::activated, this, [this](int) { emit driveChanged(drive()); });
}

void DriveList::refresh() {
  QString previous = drive();
  QSignalBlocker block(this);
  clear();
  QStringList roots;
  for (const QFileInfo& root : QDir::drives()) roots << root.absoluteFilePath();
  for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
    if (!volume.isValid() || !volume.isReady()) continue;
    QString root = volume.rootPath();
    // Pseudo file systems are no place for spectrum files.
    if (root.startsWith(QLatin1String("/proc")) || root.startsWith(QLatin1String("/sys")) ||
        root.startsWith(QLatin1String("/dev")) || root.startsWith(QLatin1String("/run"))) {
      continue;
    }
    if (!roots.contains(root)) roots << root;
  }
  for (const QString& root : roots) addItem(root, root);
  int index = findData(previous);
  setCurrentIndex(index >= 0 ? index : 0);
}

QString DriveList::volumeOf(const QString& path) const {
  QString absolute = QDir(path).absolutePath();
  QString best;
  for (int i = 0; i < count(); ++i) {
    QString root = itemData(i).toString();
    QString prefix = root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
    bool contains = absolute == root || absolute.startsWith(prefix);
    if (contains && root.size() > best.size()) best = root;
  }
  return best;
}

void DriveList::selectVolumeOf(const QString& path) {
  QSignalBlocker block(this);
  setCurrentIndex(std::max(0, findData(volumeOf(path))));
}

DirectoryList::DirectoryList(QWidget* parent) : QListWidget(parent) {
  connect(this, &QListWidget::itemActivated, this, &DirectoryList::open);
}

void DirectoryList::setPath(const QString& path) {
  QDir dir(path);
  path_ = dir.absolutePath();
  clear();
  // The path from the root down, each level indented a little more.
  QStringList ancestors;
  for (QDir up(path_);;) {
    ancestors.prepend(up.absolutePath());
    if (up.isRoot() || !up.cdUp()) break;
  }
  int depth = 0;
  for (const QString& ancestor : ancestors) {
    QString name = QDir(ancestor).isRoot() ? ancestor : QDir(ancestor).dirName();
    auto* item = new QListWidgetItem(style()->standardIcon(QStyle::SP_DirOpenIcon),
                                     QString(depth * 2, QLatin1Char(' ')) + name, this);
    item->setData(Qt::UserRole, ancestor);
    ++depth;
  }
  setCurrentRow(count() - 1);
  const QStringList children = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
  for (const QString& child : children) {
    auto* item = new QListWidgetItem(style()->standardIcon(QStyle::SP_DirIcon),
                                     QString(depth * 2, QLatin1Char(' ')) + child, this);
    item->setData(Qt::UserRole, dir.absoluteFilePath(child));
  }
  emit pathChanged(path_);
}

void DirectoryList::open(QListWidgetItem* item) {
  if (!item) return;
  QString target = item->data(Qt::UserRole).toString();
  if (target != path_) setPath(target);
}

FileList::FileList(QWidget* parent) : QListWidget(parent) {
  connect(this, &QListWidget::currentRowChanged, this, [this](int row) {
    if (row >= 0) emit fileChosen(item(row)->text());
  });
}

void FileList::setPath(const QString& path) {
  path_ = QDir(path).absolutePath();
  refresh();
}

void FileList::refresh() {
  QSignalBlocker block(this);
  clear();
  QStringList names;
  const QStringList files = QDir(path_).entryList(QDir::Files | QDir::Readable, QDir::Name | QDir::IgnoreCase);
  for (const QString& name : files) {
    if (!name.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive)) continue;
    // Decided by content, not by name: the system's own tables (a report's
    // region table, say) and any other table are no spectra.
    const std::filesystem::path file = toPath(QDir(path_).filePath(name));
    std::string first;
    if (readFirstLine(file, first) && isOwnTable(first)) continue;
    if (!fileStartsAsSpectrum(file)) continue;
    names << name;
  }
  addItems(names);
  setCurrentRow(-1);
}

QString FileList::fileName() const {
  QListWidgetItem* chosen = currentRow() >= 0 ? item(currentRow()) : nullptr;
  return chosen ? chosen->text() : QString();
}

bool FileList::choose(const QString& name) {
  const auto found = findItems(name, Qt::MatchExactly);
  if (found.isEmpty()) return false;
  setCurrentItem(found.front());
  return true;
}

}  // namespace veltaro

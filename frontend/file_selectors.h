#pragma once
// The drive, directory and file lists with which the operator picks a
// spectrum file. They show names only and never change the program's working
// directory.
#include <QComboBox>
#include <QListWidget>
#include <QString>
#include <filesystem>

namespace veltaro {

// A name the lists give as a file-system path, whatever its characters.
inline std::filesystem::path toPath(const QString& path) { return std::filesystem::path(path.toStdU16String()); }

// The file-system roots and mounted volumes.
class DriveList : public QComboBox {
  Q_OBJECT

 public:
  explicit DriveList(QWidget* parent = nullptr);
  // Fills the list again; keeps the choice when it is still there.
  void refresh();
  // The listed volume holding `path` (the longest root that contains it).
  QString volumeOf(const QString& path) const;
  void selectVolumeOf(const QString& path);
  QString drive() const { return currentData().toString(); }

 signals:
  void driveChanged(const QString& root);
};

// The classic directory list: the path from the root down to the current
// directory, then the current directory's subdirectories. Double-click (or
// Enter) on an entry opens it.
class DirectoryList : public QListWidget {
  Q_OBJECT

 public:
  explicit DirectoryList(QWidget* parent = nullptr);
  void setPath(const QString& path);
  QString path() const { return path_; }

 signals:
  void pathChanged(const QString& path);

 private:
  void open(QListWidgetItem* item);
  QString path_;
};

// The files of one directory that match "*.csv" (in either case), sorted.
class FileList : public QListWidget {
  Q_OBJECT

 public:
  explicit FileList(QWidget* parent = nullptr);
  void setPath(const QString& path);
  QString path() const { return path_; }
  // Reads the directory again; the choice is cleared.
  void refresh();
  // The chosen name, or empty.
  QString fileName() const;
  // Chooses a listed name as a click would; false when it is not listed.
  bool choose(const QString& name);

 signals:
  // A name was chosen, with the mouse or by moving the selection with the keys.
  void fileChosen(const QString& name);

 private:
  QString path_;
};

}  // namespace veltaro

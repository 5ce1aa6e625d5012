#pragma once

#include "CoreTestSupport.h"

#include <QSettings>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QWidget;

namespace uitest {

// Keeps every notice instead of showing it.
using coretest::RecordingNotices;

// A profile store of its own in a temporary folder.
class TempStore {
public:
    TempStore();
    QSettings& Store() { return *store_; }
    std::unique_ptr<QSettings> TakeStore(); // for a CTelvarApp
    QString Folder() const { return dir_.path(); }
    QString File(const QString& name) const { return dir_.filePath(name); }

private:
    QTemporaryDir dir_;
    std::unique_ptr<QSettings> store_;
};

// A realistic 514-byte block with a good CRC from the page tests' fixtures: 'a', 'e' or 'k'.
std::vector<uint8_t> FixtureBlock(char type);
// A .raw file of the first 512 bytes of each block.
void WriteRawFile(const QString& path, const std::vector<std::vector<uint8_t>>& blocks);

// The text of a named label, button or other widget below `root`.
QString TextOf(QWidget* root, const char* objectName);
bool IsShown(QWidget* root, const char* objectName);

} // namespace uitest

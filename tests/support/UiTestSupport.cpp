/*
 * Qt test helpers: a settings store in an INI file that a test can hand over, reading and writing
 * of fixture page blocks, and lookups of widgets by object name. A missing widget or fixture is
 * reported through gtest's non-fatal checks, so the test goes on with an empty result.
 */
#include "UiTestSupport.h"

#include <QAbstractButton>
#include <QFile>
#include <QLabel>
#include <QWidget>

#include <gtest/gtest.h>

namespace uitest {

TempStore::TempStore()
    : store_(std::make_unique<QSettings>(dir_.filePath(QStringLiteral("Telvar.ini")), QSettings::IniFormat))
{
}

// Once taken, store_ is null and the caller owns the QSettings.
std::unique_ptr<QSettings> TempStore::TakeStore() { return std::move(store_); }

std::vector<uint8_t> FixtureBlock(char type)
{
    // The file name comes from the type character, e.g. 'A' gives A_block.bin.
    const QString path = QStringLiteral(TELVAR_SOURCE_DIR "/tests/pages/fixtures/%1_block.bin").arg(QLatin1Char(type));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    const QByteArray bytes = file.readAll();
    // The size check is non-fatal: the bytes are returned whatever their count.
    EXPECT_EQ(bytes.size(), 514);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

void WriteRawFile(const QString& path, const std::vector<std::vector<uint8_t>>& blocks)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Only the first 512 bytes of each block are written, so a 514-byte fixture loses its last 2
    // bytes. Each block must hold at least 512 bytes.
    for (const std::vector<uint8_t>& block : blocks) file.write(reinterpret_cast<const char*>(block.data()), 512);
}

QString TextOf(QWidget* root, const char* objectName)
{
    QWidget* widget = root->findChild<QWidget*>(QLatin1String(objectName));
    EXPECT_NE(widget, nullptr) << objectName;
    // Text of a label or a button; any other widget gives an empty string.
    if (QLabel* label = qobject_cast<QLabel*>(widget)) return label->text();
    if (QAbstractButton* button = qobject_cast<QAbstractButton*>(widget)) return button->text();
    return QString();
}

bool IsShown(QWidget* root, const char* objectName)
{
    QWidget* widget = root->findChild<QWidget*>(QLatin1String(objectName));
    EXPECT_NE(widget, nullptr) << objectName;
    // isHidden reads only the widget's own hidden state, so a widget inside a hidden parent still
    // counts as shown.
    return widget && !widget->isHidden();
}

} // namespace uitest

#pragma once

#include "models/FileDiffInterface.h"

#include <QString>

// An untracked file, which git does not diff: rendered straight from the file as all new.
// Nothing is read until a view asks: a load lists a thousand build products without opening
// one, and the rendered text lives only as long as the view that asked for it holds it.
class FileDiffUnknown : public FileDiffInterface
{
    Q_OBJECT
public:
    // The file read is repositoryPath followed directly by filename: pass the path with a
    // trailing slash.
    FileDiffUnknown(const QString &repositoryPath, const QByteArray &filename);
    ~FileDiffUnknown() override;

    // Only this much of a file is rendered; a log file of gigabytes must not fill the memory.
    static constexpr qint64 renderLimit = 1024 * 1024;

    QByteArray header() const override { return QByteArray(); }
    QByteArray diff() const override { return QByteArray(); }
    QByteArray html() const override;
    QByteArray filename() const override { return m_filename; }
    int insertions() const override;
    int deletions() const override { return 0; }
    bool conflict() const override { return false; }
    void setConflict(bool) override {}
    bool isSubmodule() const override { return false; }
    CheckedFlag checked() const override { return static_cast<CheckedFlag>(m_checked); }
    void setChecked(CheckedFlag checked) override { m_checked = checked; }
    bool open() const override { return m_open != 0; }
    void setOpen(bool open) override { m_open = open ? 1 : 0; }

    // Whether the file was read already (its line count is known).
    bool measured() const { return m_insertions >= 0; }

private:
    enum class Kind { Text, Binary, Unreadable };
    // Reads the part of the file that is shown; `size` is the whole file's.
    Kind read(QByteArray *content, bool *truncated, qint64 *size) const;

    QString m_path;
    QByteArray m_filename;
    mutable int m_insertions = -1;
    mutable bool m_errorLogged = false;
    int m_checked = UNCHECKED;
    int m_open = 0;
};

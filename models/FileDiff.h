#pragma once

#include "models/FileDiffInterface.h"

// One file's section of git's diff output, parsed, counted and rendered to HTML once.
class FileDiff : public FileDiffInterface
{
    Q_OBJECT
public:
    explicit FileDiff(const QByteArray &section);
    ~FileDiff() override;

    QByteArray header() const override { return m_header; }
    QByteArray diff() const override { return m_diff; }
    QByteArray html() const override { return m_html; }
    QByteArray filename() const override { return m_filename; }
    int insertions() const override { return m_insertions; }
    int deletions() const override { return m_deletions; }
    bool conflict() const override { return m_conflict; }
    void setConflict(bool conflict) override { m_conflict = conflict; }
    bool isSubmodule() const override { return m_gitlink; }
    CheckedFlag checked() const override { return static_cast<CheckedFlag>(m_checked); }
    void setChecked(CheckedFlag checked) override { m_checked = checked; }
    bool open() const override { return m_open != 0; }
    void setOpen(bool open) override { m_open = open ? 1 : 0; }

    // The name from a "diff --git " line; empty when the two sides differ (rename, copy)
    // or cannot be unquoted.
    static QByteArray parseFilenameHeader(const QByteArray &line);
    // Appends `line` HTML-escaped to `html`; invalid UTF-8 is decoded with replacement characters.
    static void appendEscaped(QByteArray *html, const char *line, int length);

private:
    void parse(const QByteArray &section);

    QByteArray m_header;
    QByteArray m_diff;
    QByteArray m_html;
    QByteArray m_filename;
    int m_insertions = 0;
    int m_deletions = 0;
    bool m_conflict = false;
    bool m_gitlink = false;
    int m_checked = UNCHECKED;
    int m_open = 0;
};

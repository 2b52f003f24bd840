#pragma once

#include <QByteArray>
#include <QObject>

// One file's diff as the diff views see it: parsed text, rendered HTML and per-file view state.
class FileDiffInterface : public QObject
{
    Q_OBJECT
public:
    enum CheckedFlag { PARTLY = -1, UNCHECKED = 0, CHECKED = 1 };
    Q_ENUM(CheckedFlag)

    explicit FileDiffInterface(QObject *parent = nullptr);
    ~FileDiffInterface() override;

    virtual QByteArray header() const = 0;
    virtual QByteArray diff() const = 0;
    virtual QByteArray html() const = 0;
    virtual QByteArray filename() const = 0;
    virtual int insertions() const = 0;
    virtual int deletions() const = 0;
    virtual bool conflict() const = 0;
    virtual void setConflict(bool conflict) = 0;
    virtual bool isSubmodule() const = 0;
    virtual CheckedFlag checked() const = 0;
    virtual void setChecked(CheckedFlag checked) = 0;
    virtual bool open() const = 0;
    virtual void setOpen(bool open) = 0;
};

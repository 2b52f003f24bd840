#include "git/GitOutputReader.h"

GitOutputReader::GitOutputReader(QObject *parent)
    : QObject(parent)
{
}

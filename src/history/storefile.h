#pragma once

#include "platform/privatestorefile.h"

// One JSON file of a history store in the data folder (see PrivateStoreFile for how nothing
// it holds is lost to a write).
class StoreFile : public PrivateStoreFile
{
public:
    explicit StoreFile(QString fileName);

    [[nodiscard]] const QString& fileName() const { return m_fileName; }

private:
    QString m_fileName;
};

/*
 * Passes the base a path callable that owns its name copy.
 */
#include "history/storefile.h"

#include "settings/appdatadirectory.h"

StoreFile::StoreFile(QString fileName)
    : PrivateStoreFile([fileName] { return AppDataDirectory::filePath(fileName); }, fileName), m_fileName(fileName)
{
}

/*
 * Appends each part to one buffer behind the same boundary; finish() then closes the buffer and
 * hands it over.
 */
#include "transcription/multipartform.h"

#include <QUuid>

// The boundary is random because the file bytes are never searched for it.
MultipartForm::MultipartForm()
    : m_boundary(QStringLiteral("Boundary-") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper())
{
}

void MultipartForm::addField(const QString& name, const QString& value)
{
    m_body += "--" + m_boundary.toUtf8() + "\r\n";
    m_body += "Content-Disposition: form-data; name=\"" + name.toUtf8() + "\"\r\n\r\n";
    m_body += value.toUtf8() + "\r\n";
}

void MultipartForm::addFile(const QString& filename, const QString& mimeType, const QByteArray& bytes)
{
    m_body += "--" + m_boundary.toUtf8() + "\r\n";
    m_body += "Content-Disposition: form-data; name=\"file\"; filename=\"" + filename.toUtf8() + "\"\r\n";
    m_body += "Content-Type: " + mimeType.toUtf8() + "\r\n\r\n";
    m_body += bytes + "\r\n";
}

QByteArray MultipartForm::finish()
{
    m_body += "--" + m_boundary.toUtf8() + "--\r\n";
    // Moves only the body out; the boundary stays, so contentType() still matches afterwards.
    return std::move(m_body);
}

QByteArray MultipartForm::contentType() const
{
    return "multipart/form-data; boundary=" + m_boundary.toUtf8();
}

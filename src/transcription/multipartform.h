#pragma once

#include <QByteArray>
#include <QString>

// A multipart/form-data body written by hand: Qt's QHttpMultiPart frames parts differently
// from what the speech services are known to accept. Every line ends in CRLF; text fields
// carry no type header.
class MultipartForm
{
public:
    // The boundary is "Boundary-" and a new upper-case UUID.
    MultipartForm();

    void addField(const QString& name, const QString& value);
    void addFile(const QString& filename, const QString& mimeType, const QByteArray& bytes);
    // The body with its closing line; call once, after the last part.
    [[nodiscard]] QByteArray finish();

    [[nodiscard]] const QString& boundary() const { return m_boundary; }
    // "multipart/form-data; boundary=<boundary>"
    [[nodiscard]] QByteArray contentType() const;

private:
    QString m_boundary;
    QByteArray m_body;
};

#pragma once
#include <QIcon>
#include <QIconEngine>
#include <QList>
#include <QPainter>
#include <QSize>
#include <QString>

#include <utility>

// An icon drawn at several sizes, one picture file per size, whose files are
// read only when a platform first asks the icon for a picture. The program's
// icon is set at start; a platform that shows it from the program (X11, for
// the title bar and the task bar) reads the files when it gives a window its
// icon, one that never asks for it (Wayland, which takes the icon of the
// desktop entry; the offscreen platform) reads none, and the first paint of
// the main window waits for no picture decoding it does not need. Once read,
// the pictures are those a QIcon made of the same files gives.
class FileSizesIconEngine : public QIconEngine
{
public:
    // Each file's picture is `size` pixels square, for the normal, off state.
    explicit FileSizesIconEngine(QList<std::pair<QString, QSize>> files) : m_files(std::move(files)) { }

    QIconEngine *clone() const override { return new FileSizesIconEngine(*this); }
    QString key() const override { return QStringLiteral("FileSizesIconEngine"); }
    bool isNull() override { return m_files.empty(); }

    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        QList<QSize> sizes;
        if (mode == QIcon::Normal && state == QIcon::Off)
            for (const auto &file : m_files)
                sizes.append(file.second);
        return sizes;
    }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        loaded().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return loaded().actualSize(size, mode, state);
    }
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return loaded().pixmap(size, 1.0, mode, state);
    }
    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        return loaded().pixmap(size, scale, mode, state);
    }

private:
    const QIcon &loaded()
    {
        if (m_icon.isNull())
            for (const auto &file : m_files)
                m_icon.addFile(file.first, file.second);
        return m_icon;
    }

    QList<std::pair<QString, QSize>> m_files;
    QIcon m_icon;
};

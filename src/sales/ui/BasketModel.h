#pragma once

#include "CounterTicket.h"

#include <QAbstractTableModel>

// The counter's basket list: the lines of the current ticket. One column at a
// time can be made editable (F6–F9); an accepted edit is written straight to the
// line's row through the ticket.
class BasketModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { Name, DanJia, ZheKou, ShuLiang, JinE, DaoGou, KouWei, ColumnCount };

    explicit BasketModel(CounterTicket *ticket, QObject *parent = nullptr);

    static QString fieldOf(int column);
    static int columnOf(const QString &field);

    void reload();
    // One line as just stored: its row is replaced, or it is appended as a new one
    // (the other rows are not read again). Returns the line's row.
    int lineStored(const BasketLine &line);
    const QList<BasketLine> &lines() const { return m_lines; }
    // The field that may be edited now; empty for none.
    void setEditableField(const QString &field);
    QString editableField() const { return m_editable; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;

signals:
    // An edit was refused: the message to show (the editor stays open).
    void refused(const QString &message, int picture);
    void edited();

private:
    CounterTicket *m_ticket;
    QList<BasketLine> m_lines;
    QString m_editable;
};

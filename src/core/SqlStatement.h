#pragma once

#include <QString>
#include <QVariantMap>

// A statement with its bound values, ready for DataGrid::open or Exec.
struct SqlStatement
{
    QString sql;
    QVariantMap params;
};

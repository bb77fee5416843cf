// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#ifndef AMBRIX_SELECTIONRATIOSOURCE_H
#define AMBRIX_SELECTIONRATIOSOURCE_H

#include <AmbrixCore/abstractdatasource.h>
#include <AmbrixCore/ambrixcore_export.h>

// Measures how long each item text was the first selected one in a selection model. The
// constructor starts the counting and each selection change adds to it. data() and storeImpl()
// first count up to the present, so reading also advances the totals that resetImpl() clears.
QT_BEGIN_NAMESPACE
class QItemSelectionModel;
QT_END_NAMESPACE

namespace Ambrix {

class SelectionRatioSourcePrivate;

class AMBRIXCORE_EXPORT SelectionRatioSource : public AbstractDataSource
{
public:
    SelectionRatioSource(QItemSelectionModel *model, const QString &id);

    void setRole(int role);

    QString description() const override;
    void setDescription(const QString &description);

    QVariant data() override;

protected:
    void loadImpl(QSettings *settings) override;
    void storeImpl(QSettings *settings) override;
    void resetImpl(QSettings *settings) override;

private:
    Q_DECLARE_PRIVATE(SelectionRatioSource)
};

} // namespace Ambrix

#endif

// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#include "selectionratiosource.h"
#include "selectionratiosource_p.h"

#include "logging_p.h"

namespace Ambrix {

SelectionRatioSourcePrivate::~SelectionRatioSourcePrivate()
{
    QObject::disconnect(selectionConnection);
    QObject::disconnect(destroyedConnection);
}

void SelectionRatioSourcePrivate::recordChange()
{
    recordChange(ratio.lap());
}

void SelectionRatioSourcePrivate::recordChange(qint64 elapsedMs)
{
    ratio.record(selectionText(), elapsedMs);
}

QString SelectionRatioSourcePrivate::selectionText() const
{
    if (!model || !model->hasSelection())
        return QString();
    const QModelIndexList selected = model->selectedIndexes();
    if (selected.isEmpty())
        return QString();
    // An index without a model gives an invalid value, so an empty text.
    return selected.constFirst().data(role).toString();
}

/*!
    Watches which item of \a model is selected (the first one when several
    are). The source does not own \a model, which must stay alive while the
    source is used; a null model is refused with a warning and nothing is
    counted.
*/
SelectionRatioSource::SelectionRatioSource(QItemSelectionModel *model, const QString &id)
    : AbstractDataSource(id, Provider::DetailedUsageStatistics, new SelectionRatioSourcePrivate)
{
    Q_D(SelectionRatioSource);
    if (!model) {
        qCWarning(lcAmbrix) << "Source" << id << "has no selection model, nothing will be recorded!";
        return;
    }
    d->model = model;
    d->selectionConnection = QObject::connect(model, &QItemSelectionModel::selectionChanged, model,
                                              [d] { d->recordChange(); });
    // A model deleted too early ends the counting then, not at the next step.
    d->destroyedConnection = QObject::connect(model, &QObject::destroyed, model,
                                              [d] { d->recordChange(); });
    d->ratio.lap();
    d->recordChange();
}

/*!
    Reads the item texts from \a role (Qt::DisplayRole by default) from the
    next recording step on.
*/
void SelectionRatioSource::setRole(int role)
{
    Q_D(SelectionRatioSource);
    d->role = role;
}

QString SelectionRatioSource::description() const
{
    Q_D(const SelectionRatioSource);
    return d->description;
}

void SelectionRatioSource::setDescription(const QString &description)
{
    Q_D(SelectionRatioSource);
    d->description = description;
}

/*!
    Each item text's share of the time since the last reset, the current
    selection included, as {text: {"property": share}}; empty while no time
    counted.
*/
QVariant SelectionRatioSource::data()
{
    Q_D(SelectionRatioSource);
    d->recordChange();
    return d->ratio.report();
}

void SelectionRatioSource::loadImpl(QSettings *settings)
{
    Q_D(SelectionRatioSource);
    d->ratio.load(settings);
}

void SelectionRatioSource::storeImpl(QSettings *settings)
{
    Q_D(SelectionRatioSource);
    d->recordChange();
    d->ratio.store(settings);
}

void SelectionRatioSource::resetImpl(QSettings *settings)
{
    Q_D(SelectionRatioSource);
    d->ratio.reset(settings);
}

} // namespace Ambrix

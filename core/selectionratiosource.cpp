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
    \class Ambrix::SelectionRatioSource
    \brief Reports how long each item of a selection model was selected.

    The source counts the time each item is the (first) selected one, by the
    item's text in the role set with setRole(); no selection, or an empty
    text, is not counted. Its value has the layout of
    PropertyRatioSource's: one member per item text, each an object whose
    member "property" is that text's share of the counted time (0 to 1), for
    example `{"Pen": {"property": 0.5}, "Eraser": {"property": 0.5}}`. The
    counted times are stored with the provider's state and survive restarts;
    a successful submission starts them again from zero.

    The source is reported from Provider::DetailedUsageStatistics on unless
    setTelemetryMode() says otherwise. Give it a description: a source
    without one is not reported.
*/

/*!
    Creates a source with the id \a id that watches which item of \a model
    is selected (the first one when several are). The source does not own
    \a model, which must stay alive while the source is used; a null model
    is refused with a warning and nothing is counted.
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

/*!
    Returns the description set with setDescription(); empty by default,
    which keeps the source from being reported.
*/
QString SelectionRatioSource::description() const
{
    Q_D(const SelectionRatioSource);
    return d->description;
}

/*!
    Sets the description that the configuration screens and the audit log
    show to \a description. Pass a translated text.

    \sa description()
*/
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

/*!
    Reads the counted times from \a settings.
*/
void SelectionRatioSource::loadImpl(QSettings *settings)
{
    Q_D(SelectionRatioSource);
    d->ratio.load(settings);
}

/*!
    Counts the current selection up to this moment and writes the counted
    times to \a settings.
*/
void SelectionRatioSource::storeImpl(QSettings *settings)
{
    Q_D(SelectionRatioSource);
    d->recordChange();
    d->ratio.store(settings);
}

/*!
    Clears the counted times, in memory and in \a settings.
*/
void SelectionRatioSource::resetImpl(QSettings *settings)
{
    Q_D(SelectionRatioSource);
    d->ratio.reset(settings);
}

} // namespace Ambrix

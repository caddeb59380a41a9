/*
 * Copies the editable settings one by one between the application object and a plain value, so
 * edits can be held, compared and dropped without touching the running program. Values pass as
 * they are: limits such as kChanBufMBMin are not applied here. A new setting needs a line in both
 * functions, or it shows its default and never reaches the application.
 */
#include "markup/model/OptionsValues.h"

#include "markup/model/VidarraApp.h"

OptionsValues OptionsValues::FromApp(const CVidarraApp& app)
{
    OptionsValues v;
    v.vkjDir = app.m_vkjDir;
    v.vidDir = app.m_vidDir;
    v.neuralDir = app.m_neuralDir;
    // Stored as exactly 1 or 0, so two copies of the same setting are equal under operator==.
    v.useLastDir = app.m_useLastDir ? 1 : 0;
    v.fileSaveBehavior = app.m_fileSaveBehavior;
    v.clickAddAdv = app.m_clickAddAdv;
    v.selectOccurrenceForCurrentTime = app.m_selectOccurrenceForCurrentTime;
    v.readBufferMB = app.m_readBufferMB;
    v.chanBufMB = app.m_chanBufMB;
    v.skipContinuous = app.m_skipContinuous;
    v.defaultFreq = app.m_defaultFreq;
    v.doLatencyCorrection = app.m_doLatencyCorrection;
    v.latencyCorrectionTime = app.m_latencyCorrectionTime;
    v.doCoordsSnapToFrame = app.m_doCoordsSnapToFrame;
    v.animTimerIntervalMsec = app.m_animTimerIntervalMsec;
    v.showWelcomeDlg = app.m_showWelcomeDlg;
    v.disableEmptySpikeChs = app.m_disableEmptySpikeChs;
    v.disableContChs = app.m_disableContChs;
    v.showUnitsInAudioView = app.m_showUnitsInAudioView;
    return v;
}

void OptionsValues::ToApp(CVidarraApp& app) const
{
    app.m_vkjDir = vkjDir;
    app.m_vidDir = vidDir;
    app.m_neuralDir = neuralDir;
    // Any nonzero value counts as set: 2 goes in as true and comes back from FromApp as 1.
    app.m_useLastDir = useLastDir != 0;
    app.m_fileSaveBehavior = fileSaveBehavior;
    app.m_clickAddAdv = clickAddAdv;
    app.m_selectOccurrenceForCurrentTime = selectOccurrenceForCurrentTime;
    app.m_readBufferMB = readBufferMB;
    app.m_chanBufMB = chanBufMB;
    app.m_skipContinuous = skipContinuous;
    app.m_defaultFreq = defaultFreq;
    app.m_doLatencyCorrection = doLatencyCorrection;
    app.m_latencyCorrectionTime = latencyCorrectionTime;
    app.m_doCoordsSnapToFrame = doCoordsSnapToFrame;
    // The playback clock reads this only when it starts its ticks, so a running playback keeps its
    // old interval until it is paused and resumed.
    app.m_animTimerIntervalMsec = animTimerIntervalMsec;
    app.m_showWelcomeDlg = showWelcomeDlg;
    app.m_disableEmptySpikeChs = disableEmptySpikeChs;
    app.m_disableContChs = disableContChs;
    app.m_showUnitsInAudioView = showUnitsInAudioView;
}

#include "comport/line_settings.h"

int BaudRateValue(TBaudRate rate, int customRate)
{
    return rate == TBaudRate::brCustom ? customRate : ChoiceOf(BaudRateChoices, rate).Qt;
}

TFlowChoice FlowChoiceOf(const TComFlowControl& f)
{
    const bool xon = f.XonXoffOut && f.XonXoffIn;
    const bool noXon = !f.XonXoffOut && !f.XonXoffIn;
    if (f.OutCTSFlow && f.ControlRTS == TRTSFlowControl::rtsHandshake && noXon)
        return TFlowChoice::Hardware;
    if (!f.OutCTSFlow && f.ControlRTS == TRTSFlowControl::rtsDisable && xon)
        return TFlowChoice::Software;
    if (!f.OutCTSFlow && f.ControlRTS == TRTSFlowControl::rtsDisable && noXon)
        return TFlowChoice::None;
    return TFlowChoice::Custom;
}

TComFlowControl WithFlowChoice(TComFlowControl f, TFlowChoice choice)
{
    if (choice == TFlowChoice::Custom)
        return f;
    f.OutCTSFlow = choice == TFlowChoice::Hardware;
    f.ControlRTS = choice == TFlowChoice::Hardware ? TRTSFlowControl::rtsHandshake : TRTSFlowControl::rtsDisable;
    f.XonXoffOut = f.XonXoffIn = choice == TFlowChoice::Software;
    return f;
}

QSerialPort::FlowControl QtFlowControl(const TComFlowControl& flow)
{
    if (flow.OutCTSFlow || flow.ControlRTS == TRTSFlowControl::rtsHandshake)
        return ChoiceOf(FlowChoices, TFlowChoice::Hardware).Qt;
    if (flow.XonXoffOut || flow.XonXoffIn)
        return ChoiceOf(FlowChoices, TFlowChoice::Software).Qt;
    return ChoiceOf(FlowChoices, TFlowChoice::None).Qt;
}

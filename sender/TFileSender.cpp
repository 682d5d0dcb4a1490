#include "sender/TFileSender.h"

#include "sender/display_name.h"
#include "sender/source_file.h"

namespace {

ISourceFileOpener& LocalFiles()
{
    static SystemFileOpener opener;
    return opener;
}

}  // namespace

TFileSender::TFileSender(ISerialPort& port, ITransferView& view, ISourceFileOpener& files)
    : port_(port), view_(view), files_(files)
{
}

TFileSender::TFileSender(ISerialPort& port, ITransferView& view)
    : TFileSender(port, view, LocalFiles())
{
}

void TFileSender::StartTransfer(const std::string& path)
{
    view_.AppendLog(DisplayName(path));  // shown escaped; opened by its real name
    Opening(path);
    // Opened aside first: a file that fails to open or is refused leaves the
    // running transfer as it was.
    Carry(Opened(files_.Open(path), path));
    port_.Open();
    Carry(Connected());
}

void TFileSender::HandleReply(std::size_t count)
{
    port_.ReadStr(reply_, count);
    Carry(OnReply(reply_));
}

void TFileSender::PortChanged()
{
    Carry(TransferCore::PortChanged());
}

void TFileSender::CloseTransfer()
{
    port_.Close();
    Close();
}

void TFileSender::Carry(TransferStep step)
{
    if (!step.logBefore.empty())
        view_.AppendLog(step.logBefore);
    if (step.error)
        throw *step.error;
    if (step.clearInput)
        port_.ClearInput();
    if (!step.write.empty()) {
        port_.Write(step.write.data(), step.write.size());
        Written();
    }
    if (!step.logAfter.empty())
        view_.AppendLog(step.logAfter);
    if (step.caption)
        view_.SetCaption(*step.caption);
    if (step.repaint)
        view_.Repaint();
}

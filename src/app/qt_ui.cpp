/*
 * Puts the Ui calls of the command layers onto the window's controls. Log lines go to Memo2 and
 * progress to ProgressBar1 and CGauge1; checksums and device details go to their labels and
 * fields. Questions go to modal message boxes and file dialogs, unless a test hook answers them.
 * Every progress call ends by pumping events, so the window repaints and handles Cancel and other
 * clicks while a command runs. Commands poll the busy and cancel flags that SetBusy and
 * RequestCancel keep.
 */
#include "app/qt_ui.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
#include <QUrl>

#include "ui/dialog_filter.h"
#include "ui/ui_text.h"

namespace roamsync {

namespace {
// Converts with an explicit length, so a string_view that is not null-terminated, or covers only
// part of a string, converts exactly.
QString Q(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }
// Message texts break lines with CR LF; a label wants plain line breaks.
QString ForScreen(std::string_view text) { return Q(text).replace("\r\n", "\n"); }
// The filter of a save dialog, one type per description|pattern pair.
QString SaveFilters(std::string_view filter) {
  QStringList entries;
  for (const std::string& entry : DialogFilterEntries(filter)) entries << Q(entry);
  // Qt's save dialog takes all its types as one string, each separated from the next by a double
  // semicolon.
  return entries.join(";;");
}
}  // namespace

// Out-of-range percentages are pinned, so 130 shows as 100 and -5 as 0; any colour other than red
// draws green.
void ApplyGauge(QProgressBar* bar, const Gauge& gauge) {
  bar->setValue(std::clamp(gauge.percent, 0, 100));
  const char* colour = gauge.colour == GaugeColour::kRed ? "#ff0000" : "#008000";
  bar->setStyleSheet(QString("QProgressBar::chunk { background-color: %1; }").arg(colour));
}

void QtUi::LogMessage(std::string_view line) { c_.Memo2->appendPlainText(ForScreen(line)); }

void QtUi::BeginProgress(std::uint32_t maximum) {
  // Every command gives the bar and the gauge the same maximum, so both are set here.
  const int top = static_cast<int>(std::min<std::uint32_t>(maximum, INT32_MAX));
  // The cap keeps the maximum within Qt's int range, so a maximum of 4000000000 becomes
  // 2147483647.
  c_.ProgressBar1->setRange(0, top);
  c_.ProgressBar1->setValue(0);
  c_.CGauge1->setRange(0, top);
  c_.CGauge1->setValue(0);
  // The tenths counter restarts with each command, so the seconds label counts from zero.
  ticks_ = 0;
  PumpMessages();
}

void QtUi::ReportProgress(std::int64_t value) {
  // Tenths are shown as seconds with one decimal, the whole part padded to three places: 37 ticks
  // read as "  3.7 sec".
  c_.Label_sec->setText(QString("%1.%2 sec").arg(ticks_ / 10, 3).arg(ticks_ % 10));
  if (value >= 0) {
    // The bar keeps the maximum its command gave it; a larger value widens it rather than overflow.
    const int v = static_cast<int>(std::min<std::int64_t>(value, INT32_MAX));
    if (v > c_.ProgressBar1->maximum()) c_.ProgressBar1->setMaximum(v);
    c_.ProgressBar1->setValue(v);
    // Unlike the bar, the gauge is never widened; it stops at its own maximum.
    c_.CGauge1->setValue(std::min(v, c_.CGauge1->maximum()));
  } else {
    // A negative value is a step rather than a position: -50 moves the bar 50 further on, but
    // never past its maximum.
    c_.ProgressBar1->setValue(static_cast<int>(std::min<std::int64_t>(c_.ProgressBar1->value() - value, c_.ProgressBar1->maximum())));
  }
  PumpMessages();
}

void QtUi::TickProgress() {
  c_.CGauge1->setValue(std::min(c_.CGauge1->value() + 1, c_.CGauge1->maximum()));
  ++ticks_;
  PumpMessages();
}

void QtUi::PumpMessages() { QCoreApplication::processEvents(); }

void QtUi::SetBusy(bool busy) {
  // Returning on an unchanged state keeps setOverrideCursor and restoreOverrideCursor paired. Qt
  // stacks override cursors, so a second push would leave the wait cursor up after the command.
  if (busy == busy_) return;
  busy_ = busy;
  c_.ButtonCancel->setVisible(busy);
  if (busy) {
    // The flag is cleared only when a command starts, so the command that got a cancel sees it
    // until it ends.
    cancel_requested_ = false;
    QApplication::setOverrideCursor(Qt::WaitCursor);
  } else {
    QApplication::restoreOverrideCursor();
  }
}

void QtUi::RequestCancel() {
  // Ignored when idle or already asked, so a command logs the cancel line once however often Esc
  // or Cancel is pressed.
  if (!busy_ || cancel_requested_) return;
  cancel_requested_ = true;
  LogMessage(language_ == kLanguageChinese ? "取消中..." : "Cancelling: the command stops at its next step.");
}

void QtUi::Beep(unsigned) { QApplication::beep(); }

void QtUi::ShowChecksum(ChecksumLabel label, std::string_view text) {
  QLabel* shown = label == ChecksumLabel::kRead    ? c_.LabelCheckSumRead
                  : label == ChecksumLabel::kCheck ? c_.LabelCheckSum
                                                   : c_.LabelCheckSumWrite;
  shown->setText(ForScreen(text));
}

MessageAnswer QtUi::ShowMessage(std::string_view text, std::string_view caption, MessageButtons buttons) {
  // The hook stands in for the box and gets both texts already converted to plain line breaks.
  if (message_hook) return message_hook(ForScreen(text), ForScreen(caption), buttons);
  QMessageBox box(c_.Memo2->window());
  // An empty caption gives the box the program's name as its title.
  box.setWindowTitle(caption.empty() ? QString("ROAMSYNC II") : ForScreen(caption));
  box.setText(ForScreen(text));
  switch (buttons) {
    case MessageButtons::kOk: box.setStandardButtons(QMessageBox::Ok); break;
    case MessageButtons::kOkCancel: box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
    case MessageButtons::kYesNo: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
  }
  // Anything other than Ok, Yes or No, such as a box left with Cancel or Escape, counts as Cancel.
  switch (box.exec()) {
    case QMessageBox::Ok: return MessageAnswer::kOk;
    case QMessageBox::Yes: return MessageAnswer::kYes;
    case QMessageBox::No: return MessageAnswer::kNo;
    default: return MessageAnswer::kCancel;
  }
}

std::optional<std::string> QtUi::OpenFileDialog(const FileDialogRequest& request) {
  // With a dialog hook set, its answer is returned and no dialog opens; the save and folder
  // dialogs do the same.
  if (dialog_hook) return dialog_hook();
  QFileDialog dialog(c_.Memo2->window(), Q(request.title), Q(request.initial_folder));
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);  // the file must exist
  QStringList filters;
  for (const std::string& entry : OpenDialogFilterEntries(request.filter, request.file_name)) filters << Q(entry);
  dialog.setNameFilters(filters);
  dialog.setDefaultSuffix(Q(request.default_extension));
  // A name without a wildcard is a file to start with; one with wildcards became the first type.
  if (!request.file_name.empty() && request.file_name.find('*') == std::string::npos) dialog.selectFile(Q(request.file_name));
  // A cancelled dialog, or one accepted with nothing selected, gives no path.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles().constFirst().toStdString();
}

std::optional<std::string> QtUi::SaveFileDialog(const FileDialogRequest& request) {
  if (dialog_hook) return dialog_hook();
  // Folder and name are joined as they stand, so the initial folder is expected to end in a
  // separator, as the screenshot program's scratch path does.
  const QString path = QFileDialog::getSaveFileName(c_.Memo2->window(), Q(request.title),
                                                    Q(request.initial_folder + request.file_name),
                                                    SaveFilters(request.filter));
  if (path.isEmpty()) return std::nullopt;
  return path.toStdString();
}

std::optional<std::string> QtUi::FolderDialog(const std::string& initial_folder) {
  if (dialog_hook) return dialog_hook();
  const QString folder = QFileDialog::getExistingDirectory(c_.Memo2->window(), QString(), Q(initial_folder));
  if (folder.isEmpty()) return std::nullopt;
  return folder.toStdString();
}

void QtUi::ShowDeviceInfo(const DeviceInfoDisplay& d) {
  c_.Edit_SerialNo->setText(Q(d.serial));
  c_.Edit_Waypoint->setText(Q(d.waypoints));
  c_.Edit_Route->setText(Q(d.routes));
  c_.Edit_Track->setText(Q(d.track));
  c_.Edit_Username->setText(Q(d.user_name));
  c_.Edit_Model->setText(Q(d.model));
  // Without a log count, the field keeps what it showed before.
  if (d.log_records) c_.Edit_datalog->setText(Q(*d.log_records));
  ApplyGauge(c_.CGauge_WPTNUM, d.gauges[kGaugeWaypoints]);
  ApplyGauge(c_.CGauge_ROUTENUM, d.gauges[kGaugeRoutes]);
  ApplyGauge(c_.CGauge_TRACKNUM, d.gauges[kGaugeTrack]);
  ApplyGauge(c_.CGauge_LOGNUM, d.gauges[kGaugeLog]);
}

void QtUi::ShowLogGauge(const Gauge& gauge) {
  // Until FollowLogGauge is called, log gauge updates are dropped.
  if (log_gauge_live_) ApplyGauge(c_.CGauge_LOGNUM, gauge);
}

// The caption is looked up in the language last set, so the connect button follows the language
// switch.
void QtUi::SetConnectCaption(TextId caption) { c_.Button_Connect->setText(Q(UiTextIn(caption, language_))); }

void QtUi::ResetSelector(Selector which, std::string_view text) {
  QComboBox* box = which == Selector::kRoutes ? c_.ComboBox1 : c_.ComboBox2;
  box->clear();
  // The selector stays disabled until an item is added as current. Its editable field still shows
  // the text, even though the list is empty.
  box->setEnabled(false);
  box->setEditText(Q(text));
}

void QtUi::AddSelectorItem(Selector which, std::string_view item, bool make_current) {
  QComboBox* box = which == Selector::kRoutes ? c_.ComboBox1 : c_.ComboBox2;
  box->addItem(Q(item));
  if (make_current) {
    box->setEditText(Q(item));
    box->setEnabled(true);
  }
}

void QtUi::RunViewer(const std::string& path) {
  if (viewer_hook) return viewer_hook(path);
  // The desktop's handler for the file's type; the window goes on without waiting for it.
  QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
}

void QtUi::ShowUserName(std::string_view name) {
  // The name goes both to the User Name page's field and to the device info field.
  c_.MaskEdit_username->setText(Q(name));
  c_.Edit_Username->setText(Q(name));
}

}  // namespace roamsync

/*
 * Provides the terminal form of the Ui: log lines and message boxes first close any bar line
 * through FinishProgress, the bar goes to standard error only when that is a terminal, and
 * questions are answered by a preset, by the lack of a terminal, or by a typed line. BeginProgress
 * sets the scale and TickProgress and ReportProgress move the value.
 */
#include "cli/terminal_ui.h"

#include <unistd.h>

#include <algorithm>
#include <iostream>
#include <string>

namespace roamsync {

namespace {
constexpr int kBarWidth = 40;
}

std::string ForTerminal(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Only a CR directly before an LF is dropped, so "A\r\nB" becomes "A\nB", while a lone CR is
    // kept.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out += text[i];
  }
  return out;
}

TerminalUi::TerminalUi(TerminalUiOptions options)
    : options_(options), progress_on_terminal_(isatty(STDERR_FILENO) == 1) {}

void TerminalUi::LogMessage(std::string_view line) {
  // Closes a showing bar first, so the log line does not land after the bar on the same line.
  FinishProgress();
  (options_.log_to_stderr ? std::cerr : std::cout) << ForTerminal(line) << std::endl;
}

void TerminalUi::BeginProgress(std::uint32_t maximum) {
  maximum_ = maximum;
  value_ = 0;
  DrawProgress();
}

void TerminalUi::ReportProgress(std::int64_t value) {
  // A negative value is a step forward by its size: at 10, a report of -3 gives 13.
  value_ = value >= 0 ? value : value_ - value;
  DrawProgress();
}

void TerminalUi::TickProgress() {
  ++value_;
  DrawProgress();
}

void TerminalUi::DrawProgress() {
  if (!progress_on_terminal_ || maximum_ == 0) return;
  // Clamping lets an overshooting value draw a full bar; maximum 200 and value 50 give 10 of 40
  // cells and 25 %.
  const std::int64_t shown = std::clamp<std::int64_t>(value_, 0, maximum_);
  const int filled = static_cast<int>(shown * kBarWidth / maximum_);
  const int percent = static_cast<int>(shown * 100 / maximum_);
  // Progress now comes many times a second during a long reply: draw only what changed.
  if (bar_showing_ && drawn_ == filled * 1000 + percent) return;
  // Both numbers are packed into one key, 10 cells and 25 % giving 10025; FinishProgress resets it
  // to -1 so the next bar always draws.
  drawn_ = filled * 1000 + percent;
  std::cerr << '\r' << '[' << std::string(static_cast<std::size_t>(filled), '#')
            << std::string(static_cast<std::size_t>(kBarWidth - filled), ' ') << "] " << shown * 100 / maximum_ << " %"
            << std::flush;
  bar_showing_ = true;
}

void TerminalUi::FinishProgress() {
  if (!bar_showing_) return;
  std::cerr << '\n';
  bar_showing_ = false;
  drawn_ = -1;
}

void TerminalUi::Beep(unsigned) {
  if (progress_on_terminal_) std::cerr << '\a' << std::flush;
}

MessageAnswer TerminalUi::ShowMessage(std::string_view text, std::string_view caption, MessageButtons buttons) {
  FinishProgress();
  std::cerr << (caption.empty() ? "" : ForTerminal(caption) + ": ") << ForTerminal(text) << std::endl;
  // A plain OK box needs no answer and is only printed.
  if (buttons == MessageButtons::kOk) return MessageAnswer::kOk;
  // Without yes/no buttons, agreement maps to OK and refusal to Cancel.
  const MessageAnswer yes = buttons == MessageButtons::kYesNo ? MessageAnswer::kYes : MessageAnswer::kOk;
  const MessageAnswer no = buttons == MessageButtons::kYesNo ? MessageAnswer::kNo : MessageAnswer::kCancel;
  if (options_.preset_answer) {
    std::cerr << (*options_.preset_answer ? "(answered yes by --yes)" : "(answered no by --no)") << std::endl;
    return *options_.preset_answer ? yes : no;
  }
  if (isatty(STDIN_FILENO) != 1) {
    std::cerr << "(no terminal to ask: answered no; give --yes to agree)" << std::endl;
    return no;
  }
  std::cerr << "[y/N] " << std::flush;
  std::string reply;
  if (options_.interrupt) {
    // Ctrl-C at the question answers no, and the command then stops as cancelled.
    reply = options_.interrupt->ReadLine().value_or("");
  } else {
    std::getline(std::cin, reply);
  }
  // Only a reply starting with y or Y agrees; an empty line or the end of input gives no.
  return !reply.empty() && (reply[0] == 'y' || reply[0] == 'Y') ? yes : no;
}

void TerminalUi::RunViewer(const std::string& path) {
  if (!open_viewers_) {
    std::cout << path << std::endl;
    return;
  }
  // The desktop's opener, not waited for: it may keep running as long as the viewer does.
  ProcessRequest request;
  request.argv = {"xdg-open", path};
  // The child is kept in viewers_, so it is waited for when the program ends rather than here.
  viewers_.push_back(StartProcess(request));
}

}  // namespace roamsync

// Peers on Windows: CreateProcessA with pipes for their standard input and output, in a job
// object that bounds their memory and ends them with the process that started them.
#include "ChildProcess.h"

#include "vesk/desktop/Desktop.h"

#include <gtest/gtest.h>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>
// After windows.h, which it needs.
#include <tlhelp32.h>

#include <mutex>
#include <stdexcept>
#include <thread>

namespace vesk::test {

// What the reading thread has read so far; Ready is set whenever it adds to it.
struct ChildProcess::Output {
    std::mutex Lock;
    std::string Data;
    bool Ended = false;
    // An auto-reset event, unset at first: one wait clears it, and several sets before that wait
    // count as one. ReadSome therefore takes all of Data each time it wakes, not one chunk per
    // signal.
    HANDLE Ready = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    std::thread Reader;

    ~Output() { CloseHandle(Ready); }
};

namespace {

// One argument as the C run-time splits a command line again.
std::string Quoted(const std::string& Argument) {
    std::string Text = "\"";
    size_t Backslashes = 0;
    for (char C : Argument) {
        if (C == '\\') {
            ++Backslashes;
            continue;
        }
        // Backslashes are held back until the next character shows what they mean: before a quote
        // they are doubled and one more escapes the quote, elsewhere they stand as they are. So
        // a\b is unchanged, while a\"b becomes a\\\"b.
        Text.append(C == '"' ? 2 * Backslashes + 1 : Backslashes, '\\');
        Backslashes = 0;
        Text += C;
    }
    Text.append(2 * Backslashes, '\\');
    return Text + "\"";
}

// The job of every peer of this process: killed with the process that holds its handle.
HANDLE PeerJob() {
    // Made once, on the first call, and the handle is kept open until this process ends. Closing
    // it earlier would kill every peer in the job.
    static HANDLE Job = [] {
        HANDLE Made = CreateJobObjectA(nullptr, nullptr);
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION Limits{};
        Limits.BasicLimitInformation.LimitFlags =
            JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE | JOB_OBJECT_LIMIT_PROCESS_MEMORY;
        Limits.ProcessMemoryLimit = kPeerMemory;
        if (Made != nullptr)
            SetInformationJobObject(Made, JobObjectExtendedLimitInformation, &Limits,
                                    sizeof Limits);
        return Made;
    }();
    return Job;
}

} // namespace

ChildProcess::ChildProcess(std::vector<std::string> Argv) {
    SECURITY_ATTRIBUTES Inherited{sizeof Inherited, nullptr, TRUE};
    HANDLE InRead, InWrite, OutRead, OutWrite;
    if (!CreatePipe(&InRead, &InWrite, &Inherited, 0) ||
        !CreatePipe(&OutRead, &OutWrite, &Inherited, 0))
        throw std::runtime_error("pipe");
    // The ends this process keeps must not be inherited. A peer holding a copy of the write end of
    // its own input would never see that input end.
    SetHandleInformation(InWrite, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(OutRead, HANDLE_FLAG_INHERIT, 0);
    std::string CommandLine;
    for (const std::string& Argument : Argv) CommandLine += Quoted(Argument) + " ";
    STARTUPINFOA Startup{};
    Startup.cb = sizeof Startup;
    Startup.dwFlags = STARTF_USESTDHANDLES;
    Startup.hStdInput = InRead;
    Startup.hStdOutput = OutWrite;
    Startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION Process{};
    // Started suspended, so that the peer is in the job before it runs any code; the memory bound
    // and the kill on close then hold from its first instruction.
    bool Started = CreateProcessA(Argv[0].c_str(), CommandLine.data(), nullptr, nullptr, TRUE,
                                  CREATE_SUSPENDED, nullptr, nullptr, &Startup, &Process);
    // Read before the CloseHandle calls below, which may overwrite the thread's last error.
    DWORD Error = GetLastError();
    // The peer has its own copies of these two. While this process held OutWrite open, the reading
    // thread would never see the end of the output.
    CloseHandle(InRead);
    CloseHandle(OutWrite);
    if (!Started) {
        CloseHandle(InWrite);
        CloseHandle(OutRead);
        throw std::runtime_error("cannot start " + Argv[0] + ": error " + std::to_string(Error));
    }
    if (HANDLE Job = PeerJob()) AssignProcessToJobObject(Job, Process.hProcess);
    ResumeThread(Process.hThread);
    CloseHandle(Process.hThread);
    process_ = Process.hProcess;
    pid_ = static_cast<pid_t>(Process.dwProcessId);
    stdin_ = InWrite;
    output_ = std::make_shared<Output>();
    // The thread owns OutRead and closes it itself. It shares ownership of the Output and does not
    // touch the ChildProcess, so Lock guards all that the two threads exchange.
    output_->Reader = std::thread([OutRead, Into = output_] {
        char Buffer[4096];
        DWORD Got = 0;
        // ReadFile blocks while the pipe is empty and fails once the last write end is closed,
        // which is what ends the loop and sets Ended.
        while (ReadFile(OutRead, Buffer, sizeof Buffer, &Got, nullptr) && Got > 0) {
            std::lock_guard Hold(Into->Lock);
            Into->Data.append(Buffer, Got);
            SetEvent(Into->Ready);
        }
        CloseHandle(OutRead);
        std::lock_guard Hold(Into->Lock);
        Into->Ended = true;
        SetEvent(Into->Ready);
    });
}

// The order matters: killing the peer closes its end of the output pipe, which lets the reader's
// blocked ReadFile return, and only then can join finish. A std::thread destroyed without being
// joined would end the test program.
ChildProcess::~ChildProcess() {
    Kill();
    CloseHandle(stdin_);
    output_->Reader.join();
    CloseHandle(process_);
}

void ChildProcess::Send(std::string_view Line) {
    std::string Text(Line);
    Text += '\n';
    DWORD Written = 0;
    if (!WriteFile(stdin_, Text.data(), static_cast<DWORD>(Text.size()), &Written, nullptr) ||
        Written != Text.size())
        ADD_FAILURE() << "cannot write to peer: error " << GetLastError();
}

// Waits for the peer's output or the thread's messages, handles the messages, and takes what the
// peer printed.
bool ChildProcess::ReadSome(std::chrono::milliseconds Timeout) {
    HANDLE Ready = output_->Ready;
    // After the end of output the event is left out and only messages or the time-out end the
    // wait. MWMO_INPUTAVAILABLE makes it return also for messages that were already seen in the
    // queue but not removed.
    MsgWaitForMultipleObjectsEx(eof_ ? 0 : 1, &Ready, static_cast<DWORD>(Timeout.count()),
                                QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    desktop::ProcessMessages();
    std::string Got;
    {
        std::lock_guard Hold(output_->Lock);
        Got.swap(output_->Data);
        // The end counts only when a pass finds no data left, so the last bytes are handed out
        // before eof_ is set.
        if (Got.empty() && output_->Ended) eof_ = true;
    }
    pending_ += Got;
    // Only whole lines move to lines_; the rest waits in pending_ for its newline. Reading
    // "a\r\nb" adds "a" and keeps "b".
    for (size_t End; (End = pending_.find('\n')) != std::string::npos;) {
        std::string Line = pending_.substr(0, End);
        if (!Line.empty() && Line.back() == '\r') Line.pop_back();
        lines_.push_back(std::move(Line));
        pending_.erase(0, End + 1);
    }
    return !Got.empty();
}

// Polls for the exit about every 10 ms while still handling messages, then reads to the end of the
// output, so that Lines() is complete when the status is returned. On a time-out the peer is left
// running.
int ChildProcess::Wait(std::chrono::milliseconds Timeout) {
    auto Deadline = std::chrono::steady_clock::now() + Timeout;
    while (!exited_) {
        if (!HowItEnded().empty()) break;
        if (std::chrono::steady_clock::now() >= Deadline) return -1;
        ReadSome(10ms);
    }
    while (!eof_) ReadSome(10ms);
    return status_;
}

std::string ChildProcess::HowItEnded() {
    // A wait of zero only asks whether the process has ended. The answer is stored the first time,
    // and later calls return the stored text.
    if (!exited_ && WaitForSingleObject(process_, 0) == WAIT_OBJECT_0) {
        DWORD Status = 0;
        GetExitCodeProcess(process_, &Status);
        exited_ = true;
        status_ = static_cast<int>(Status);
        ended_ = "exit status " + std::to_string(Status);
    }
    return ended_;
}

void ChildProcess::Kill() {
    if (process_ == nullptr || exited_) return;
    TerminateProcess(process_, 137);
    // TerminateProcess only starts the termination; this wait makes sure that the process is gone
    // when Kill returns.
    WaitForSingleObject(process_, INFINITE);
    exited_ = true;
}

namespace {

// Windows stops threads, not processes.
void EachThread(DWORD Process, DWORD (*Act)(HANDLE)) {
    // A thread snapshot covers the whole system whatever process id is passed, hence the check of
    // each entry's owner below.
    HANDLE Snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    THREADENTRY32 Entry{};
    // Thread32First fails unless the size is set beforehand.
    Entry.dwSize = sizeof Entry;
    for (BOOL More = Thread32First(Snapshot, &Entry); More; More = Thread32Next(Snapshot, &Entry)) {
        if (Entry.th32OwnerProcessID != Process) continue;
        if (HANDLE Thread = OpenThread(THREAD_SUSPEND_RESUME, FALSE, Entry.th32ThreadID)) {
            Act(Thread);
            CloseHandle(Thread);
        }
    }
    CloseHandle(Snapshot);
}

} // namespace

// Suspensions are counted per thread, so two calls of Stop need two of Continue before the peer
// runs again.
void ChildProcess::Stop() {
    EachThread(static_cast<DWORD>(pid_), SuspendThread);
}

void ChildProcess::Continue() {
    if (std::string How = HowItEnded(); !How.empty())
        ADD_FAILURE() << "the peer ended while it was stopped: " << How;
    EachThread(static_cast<DWORD>(pid_), ResumeThread);
}

} // namespace vesk::test

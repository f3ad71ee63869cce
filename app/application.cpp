/*
 * Routes window events to worker threads: each lookup gets its own thread with a done flag that
 * later clicks check before joining, and the batch run gets one thread that holds the store's run
 * lock until it ends. Shutdown marks the object destroyed, raises the shared stop signal, joins
 * every thread and only then closes the store. Finished reports pass back through reportMutex_.
 */
#include "app/application.h"

#include "app/local_service.h"
#include "app/messages.h"
#include "app/run_lock.h"
#include "app/service_lookup.h"
#include "app/workbook_access.h"

#include <memory>
#include <utility>

namespace iploc {

// urlPrefix_ is computed from settings_ after it is moved in, which relies on settings_ being
// declared before urlPrefix_.
Application::Application(MainWindowInterface& window, Settings settings, LocalClock clock)
    : window_(window), settings_(std::move(settings)), clock_(std::move(clock)),
      urlPrefix_(ServiceUrlPrefix(settings_)) {}

Application::~Application() {
    OnAboutToBeDestroyed();
}

void Application::OnCreated() {
    StoreOpening opening = RecordStore::OpenOrCreate(StorePath(settings_), ResultFields());
    store_ = std::move(opening.store);
    storeProblem_ = opening.problem;
    // A locked store is shown as an error; any other failure that leaves store_ null gets a plain
    // message instead, and the window continues with a count of 0.
    if (storeProblem_ == StoreProblem::Locked) {
        window_.ShowError(StoreLockedMessage(StorePath(settings_)));
    } else if (!store_) {
        window_.ShowMessage(StoreCreateFailedMessage(), false);
    }
    const std::int64_t count = RecordCount();
    if (count == 0) window_.SetButtonEnabled(Button::Export, false);
    window_.SetCaption(CountCaption(count));
}

void Application::OnClearClicked() {
    // Asked first only when no run holds the store, and checked again after the answer.
    if (!RunLock::TryAcquire(StorePath(settings_))) {
        window_.ShowMessage(ClearRefusedMessage(), true);
        return;
    }
    if (!window_.Confirm(ClearQuestion())) return;
    std::optional<RunLock> lock = RunLock::TryAcquire(StorePath(settings_));
    if (!lock) {
        window_.ShowMessage(ClearRefusedMessage(), true);
        return;
    }
    if (store_) store_->Clear(); // as written, "已清空" follows whatever the clear did
    lock->Release();
    window_.ShowMessage(ClearedMessage(), true);
    window_.SetCaption(CountCaption(RecordCount()));
}

void Application::OnLookupClicked(const Text& editText) {
    if (destroyed_) return;
    ReapFinishedLookups();
    // done is shared with the worker so ReapFinishedLookups can tell, without blocking, which
    // threads are ready to join.
    auto done = std::make_shared<std::atomic<bool>>(false);
    // The worker copies editText, since the caller's reference may be gone before the thread runs.
    std::thread worker([this, address = editText, done] {
        if (!ServiceReady()) {
            done->store(true);
            return;
        }
        ServiceLookup lookup(urlPrefix_);
        const LookupOutcome outcome = lookup.Attempt(address, stop_.Flag());
        // Only an answered outcome touches the label and the edit box; any other outcome leaves
        // the window as it was.
        if (outcome.kind == LookupOutcome::Kind::Answered) {
            window_.SetLabelText(ResultText(outcome.values));
            window_.SetEditText({});
        }
        done->store(true);
    });
    lookups_.push_back({std::move(worker), std::move(done)});
}

void Application::OnBatchClicked(const Text& editText) {
    // batchRunning_ is set on the UI thread before the worker starts, so a second click before the
    // worker runs is still refused.
    if (destroyed_ || batchRunning_) return;
    std::optional<RunLock> lock = RunLock::TryAcquire(StorePath(settings_));
    if (!lock) {
        window_.ShowError(BatchRefusedMessage());
        return;
    }
    // Joins the previous batch thread, which may still be finishing after clearing batchRunning_,
    // before batch_ is reassigned; assigning to a joinable std::thread would terminate the
    // process.
    JoinBatch();
    window_.SetButtonEnabled(Button::Batch, false);
    batchRunning_ = true;
    // The run lock moves into the worker and is released there, after the report is saved, so
    // other processes and the clear button stay refused for the whole run.
    batch_ = std::thread([this, path = editText, lock = std::move(*lock)]() mutable {
        if (!ServiceReady()) {
            lock.Release();
            window_.SetButtonEnabled(Button::Batch, true); // nothing ran: another try is allowed
            batchRunning_ = false;
            return;
        }
        BatchRun run(window_, store_.get(), stop_, urlPrefix_, settings_.jobs);
        const BatchReport report = run.Run(WorkbookPath(path));
        // A run that never started leaves the button usable for another workbook.
        if (report.NotStarted()) window_.SetButtonEnabled(Button::Batch, true);
        {
            std::lock_guard guard(reportMutex_);
            lastBatch_ = report;
        }
        lock.Release();
        batchRunning_ = false;
    });
}

void Application::OnExportClicked(const Text& editText, bool summarySheet) {
    if (destroyed_) return;
    ExportReport report = RunExport(window_, store_.get(), settings_, editText, clock_, summarySheet);
    std::lock_guard guard(reportMutex_);
    lastExport_ = std::move(report);
}

void Application::OnAboutToBeDestroyed() {
    // exchange lets the shutdown run once, although both the destructor and the window call it.
    if (destroyed_.exchange(true)) return;
    stop_.Request();
    WaitForWorkers();
    store_.reset();
}

void Application::RequestStop() {
    stop_.Request();
}

void Application::WaitForWorkers() {
    for (LookupWorker& worker : lookups_) {
        if (worker.thread.joinable()) worker.thread.join();
    }
    lookups_.clear();
    JoinBatch();
}

std::optional<BatchReport> Application::LastBatchReport() const {
    std::lock_guard guard(reportMutex_);
    return lastBatch_;
}

std::optional<ExportReport> Application::LastExportReport() const {
    std::lock_guard guard(reportMutex_);
    return lastExport_;
}

bool Application::ServiceReady() {
    const std::optional<Text> failure = StartServiceOnDemand(settings_, stop_.Flag());
    if (failure) window_.ShowError(*failure);
    return !failure;
}

void Application::ReapFinishedLookups() {
    for (auto it = lookups_.begin(); it != lookups_.end();) {
        if (it->done->load()) {
            it->thread.join();
            it = lookups_.erase(it);
        } else {
            ++it;
        }
    }
}

void Application::JoinBatch() {
    if (batch_.joinable()) batch_.join();
}

} // namespace iploc

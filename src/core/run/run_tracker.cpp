/*
 * Follows the jobs of a run through events, tool output and stops, and works out percents and a
 * summary from that. A job is an index into jobs_, views_ and failed_, which have to stay the same
 * length and order. AddLane comes first; OnEvent then moves a lane from job to job by line number
 * and hands the other events to StepEvent. A failure is just noted in failed_ until Leave, when
 * the job ends, turns it into a state. The percents are computed from the views at each call.
 */
#include "core/run/run_tracker.h"

#include <algorithm>
#include <cstdio>

namespace qm {

const char* JobStateWord(JobState state) {
    switch (state) {
        case JobState::Waiting: return "waiting";
        case JobState::Running: return "running";
        case JobState::Done: return "done";
        case JobState::Failed: return "failed";
        case JobState::Cancelled: return "cancelled";
        case JobState::DoneWithWarnings: return "done with warnings";
        case JobState::Paused: return "paused";
    }
    return "";
}

std::string DurationText(double seconds) {
    // Rounds to the nearest second before splitting, so 119.6 gives "2:00" and not "1:60"; zero
    // and negative times give "0:00".
    long s = seconds > 0 ? static_cast<long>(seconds + 0.5) : 0;
    const long h = s / 3600, m = s / 60 % 60;
    s %= 60;
    char buffer[32];
    if (h > 0) std::snprintf(buffer, sizeof buffer, "%ld:%02ld:%02ld", h, m, s);
    else std::snprintf(buffer, sizeof buffer, "%ld:%02ld", m, s);
    return buffer;
}

std::optional<double> TimeLeft(double percent, double elapsedSeconds) {
    // Too early to tell: the first seconds of a tool are its start-up, not its pace.
    if (elapsedSeconds < 5 || percent < 3 || percent > 100) return std::nullopt;
    // 60 seconds at 25 percent leave 60 * 75 / 25 = 180 seconds. The lower bound on percent also
    // keeps the division from zero.
    return elapsedSeconds * (100 - percent) / percent;
}

int JobView::FailedSignal() const {
    // By the shell's convention a status of 128 + n means signal n, so 137 gives 9. With a message
    // set, the status came from an error event and is not read as a signal.
    return failedStep >= 0 && failedMessage.empty() && failedStatus > 128 && failedStatus < 160 ? failedStatus - 128
                                                                                                : 0;
}

bool StepSucceeded(int exitStatus) { return exitStatus == 0; }

namespace {

// What a step weighs in a job's and the run's percent: a video pass takes most of a job's time.
double StepWeight(StepKind kind);

}  // namespace

// Looks only at the lane's own jobs, first and last line included; a line between two jobs gives
// -1.
int RunTracker::JobOfLine(const Lane& lane, int line) const {
    for (size_t j = lane.first; j < lane.first + lane.count && j < jobs_.size(); ++j)
        if (line >= jobs_[j].first && line <= jobs_[j].last) return static_cast<int>(j);
    return -1;
}

bool RunTracker::Enter(int j, double now) {
    JobView& v = views_[j];
    // A job that is running or has ended is not started again, so further lines of a running job
    // keep its start time, and a job cancelled on its own stays cancelled when its lines still
    // come.
    if (v.state != JobState::Waiting) return false;
    v.state = JobState::Running;
    v.started = now;
    return true;
}

void RunTracker::Leave(Lane& lane, double now) {
    const int j = lane.running;
    if (j < 0) return;
    JobView& v = views_[j];
    if (v.state == JobState::Running) {
        v.state = failed_[j] ? JobState::Failed : JobState::Done;
        v.ended = now;
        v.toolPid = 0;
        // Steps the batch passed over sent no exit, so a done job is set to its full count here.
        if (v.state == JobState::Done) v.stepsDone = static_cast<int>(jobs_[j].steps.size());
    }
    lane.running = -1;
}

// A job does not know its lane, so all of them are searched.
void RunTracker::NotRunning(int j) {
    for (Lane& lane : lanes_)
        if (lane.running == j) lane.running = -1;
}

int RunTracker::AddLane(size_t firstJob, size_t jobCount) {
    lanes_.push_back(Lane{firstJob, jobCount});
    return static_cast<int>(lanes_.size()) - 1;
}

int RunTracker::RunningJob(int lane) const {
    return lane >= 0 && lane < static_cast<int>(lanes_.size()) ? lanes_[size_t(lane)].running : -1;
}

void RunTracker::OnEvent(int l, const RunEvent& e, double now) {
    if (l < 0 || l >= static_cast<int>(lanes_.size())) return;
    Lane& lane = lanes_[size_t(l)];
    // Events still on their way after Cancel must not change the cancelled job or start the next
    // one.
    if (lane.cancelled) return;
    if (e.Is(RunEventKind::Line)) {
        // A line outside the running job ends it (a line between jobs, or the next job's first).
        const int j = JobOfLine(lane, e.BatchLine());
        // The old job has to be left first: Leave works on lane.running, which the next line
        // overwrites. For a line of the same job both calls do nothing.
        if (lane.running >= 0 && j != lane.running) Leave(lane, now);
        if (j >= 0 && Enter(j, now)) lane.running = j;
        return;
    }
    if (e.Is(RunEventKind::End) || e.Is(RunEventKind::Held)) {
        lane.ended = true;
        Leave(lane, now);
        return;
    }
    // Between jobs, or after the lane's job was cancelled on its own, an event belongs to no job
    // and is dropped.
    if (lane.running < 0) return;
    StepEvent(lane.running, e);
}

void RunTracker::StepEvent(int j, const RunEvent& e) {
    const int line = e.BatchLine();
    const QueueJob& job = jobs_[j];
    JobView& v = views_[j];
    // Stays -1 for a line that holds no step. Start, exit and error are then ignored, but a jump
    // is still looked at, since it needs no step.
    int step = -1;
    for (size_t i = 0; i < job.steps.size(); ++i)
        if (job.steps[i].line == line) step = static_cast<int>(i);
    if (e.Is(RunEventKind::Start) && step >= 0) {
        v.step = step;
        // Steps before this one count as done even if the batch skipped them.
        v.stepsDone = step;
        v.stepPercent = 0;
        // A toolPid other than 0 is what OnOutput and WeightDone take as the sign that a program
        // is running.
        v.toolPid = e.Number(1);
    } else if (e.Is(RunEventKind::Exit) && step >= 0) {
        v.toolPid = 0;
        v.stepPercent = 0;
        // Counts the step as over even when it failed; WeightDoneBefore uses failedStep to leave
        // it out again.
        v.stepsDone = step + 1;
        if (!StepSucceeded(e.Number(1)) && v.failedStep < 0) {
            // The first step that failed is the one to tell; a later one fails of its follow-on.
            v.failedStep = step;
            v.failedStatus = e.Number(1);
            v.failedMessage.clear();
        }
        // A job with an error label fails when the batch jumps there; one without (a preview)
        // fails with its step.
        if (!StepSucceeded(e.Number(1)) && job.errLabel < 0) failed_[j] = true;
    } else if (e.Is(RunEventKind::Error) && step >= 0) {
        // An error that follows the failed exit of the same step tells its reason (a log that could not
        // be written); one of a later step is a follow-on.
        if (v.failedStep < 0 || v.failedStep == step) {
            v.failedStep = step;
            v.failedStatus = e.Number(1);
            v.failedMessage = e.fields.size() > 2 ? e.fields[2] : std::string();
        }
        v.stepsDone = step + 1;
        if (job.errLabel < 0) failed_[j] = true;
    } else if (e.Is(RunEventKind::Jump)) {
        // Field 1 is the jump's target, counted from 1: with errLabel 41, a target of "42" fails
        // the job. A jump to another label does not.
        if (job.errLabel >= 0 && e.LineAt(1) == job.errLabel) failed_[j] = true;
    }
}

bool RunTracker::OnOutput(int l, const LineSplitter::Line& line) {
    const int j = RunningJob(l);
    if (j < 0 || views_[j].state != JobState::Running) return false;
    JobView& v = views_[j];
    // Without a running program, a line that looks like progress has no step to count for.
    if (v.toolPid == 0) return false;
    const std::optional<int> p = ParseProgress(line.text);
    // Only an equal percent is passed over; a lower one is taken as a change too.
    if (!p || *p == v.stepPercent) return false;
    v.stepPercent = *p;
    return true;
}

void RunTracker::Finish(int l, double now) {
    if (l < 0 || l >= static_cast<int>(lanes_.size())) return;
    Lane& lane = lanes_[size_t(l)];
    // Ended from outside before the batch's end: the job did not finish.
    if (lane.running >= 0 && !lane.ended) failed_[lane.running] = true;
    Leave(lane, now);
}

void RunTracker::Cancel(int l, double now) {
    // Set before the lane is checked, so the run counts as cancelled even when the lane number
    // names no lane. Waiting jobs are left to CancelWaiting.
    cancelled_ = true;
    if (l < 0 || l >= static_cast<int>(lanes_.size())) return;
    Lane& lane = lanes_[size_t(l)];
    lane.cancelled = true;
    if (lane.running < 0) return;
    JobView& v = views_[lane.running];
    if (v.state == JobState::Running) {
        v.state = JobState::Cancelled;
        v.ended = now;
        v.toolPid = 0;
    }
    lane.running = -1;
}

void RunTracker::CancelOnly(size_t j, double now) {
    if (j >= jobs_.size()) return;
    JobView& v = views_[j];
    if (v.state != JobState::Running && v.state != JobState::Waiting) return;
    v.state = JobState::Cancelled;
    v.ended = now;
    v.toolPid = 0;
    // Frees the lane without marking it cancelled, so it can still go on to its next job.
    NotRunning(static_cast<int>(j));
}

void RunTracker::ResetJob(size_t j) {
    if (j >= jobs_.size() || (views_[j].state != JobState::Failed && views_[j].state != JobState::Cancelled)) return;
    views_[j] = JobView{};
    // Without this, Leave would mark the job failed again at the end of its next run, however well
    // that went.
    failed_[j] = false;
}

void RunTracker::AddJob(QueueJob job) {
    jobs_.push_back(std::move(job));
    views_.emplace_back();
    failed_.push_back(false);
    // lengths_ stays empty until a first length is known; once in use it grows along, with 0 for
    // unknown.
    if (!lengths_.empty()) lengths_.resize(jobs_.size(), 0);
}

void RunTracker::SwapJobs(size_t a, size_t b) {
    if (a >= jobs_.size() || b >= jobs_.size() || a == b) return;
    std::swap(jobs_[a], jobs_[b]);
    std::swap(views_[a], views_[b]);
    // The elements of a vector<bool> are proxies for single bits, so they need the class's own
    // swap. Lanes hold index ranges and do not move with the jobs.
    std::vector<bool>::swap(failed_[a], failed_[b]);
    if (lengths_.size() == jobs_.size()) std::swap(lengths_[a], lengths_[b]);
}

void RunTracker::CancelWaiting(double now) {
    // started stays -1 in these views, which shows that the job never ran.
    for (JobView& v : views_)
        if (v.state == JobState::Waiting) {
            v.state = JobState::Cancelled;
            v.ended = now;
        }
}

void RunTracker::MarkWarnings(size_t j) {
    // Works only once the lane has left the job; a job still running is not marked.
    if (j < jobs_.size() && views_[j].state == JobState::Done) views_[j].state = JobState::DoneWithWarnings;
}

void RunTracker::SetJobLength(size_t j, double seconds) {
    // Written this way round, the test refuses NaN as well as zero and negative lengths.
    if (j >= jobs_.size() || !(seconds > 0)) return;
    lengths_.resize(jobs_.size(), 0);
    lengths_[j] = seconds;
    double sum = 0;
    int known = 0;
    for (double l : lengths_)
        if (l > 0) sum += l, ++known;
    meanLength_ = known > 0 ? sum / known : 0;
}

double RunTracker::Scale(size_t j) const {
    // With known lengths of 600 and 1800 seconds the mean is 1200, so the jobs scale by 0.5 and
    // 1.5. A job of unknown length gets 1, the same as an average one.
    if (meanLength_ <= 0 || j >= lengths_.size() || lengths_[j] <= 0) return 1;
    return lengths_[j] / meanLength_;
}

std::vector<int> RunTracker::RunningJobs() const {
    std::vector<int> out;
    for (size_t j = 0; j < views_.size(); ++j)
        if (views_[j].state == JobState::Running) out.push_back(static_cast<int>(j));
    return out;
}

namespace {

double StepWeight(StepKind kind) {
    switch (kind) {
        case StepKind::VideoPass1:
        case StepKind::VideoPass2:
        case StepKind::Video: return 10;
        default: return 1;
    }
}

}  // namespace

double RunTracker::Weight(size_t j) const {
    double w = 0;
    for (const QueueStep& s : jobs_[j].steps) w += StepWeight(s.kind);
    // It also keeps JobPercent from dividing by zero.
    return w > 0 ? w : 1;  // a job without programs still counts once
}

double RunTracker::WeightDone(size_t j) const {
    const JobView& v = views_[j];
    const auto& steps = jobs_[j].steps;
    // A job that ended counts whole, except a cancelled one: only what it finished.
    if (v.state == JobState::Done || v.state == JobState::DoneWithWarnings || v.state == JobState::Failed)
        return Weight(j);
    if (v.state == JobState::Waiting) return 0;
    // Two video passes, an audio and a mux step weigh 10 + 10 + 1 + 1 = 22. With the first pass
    // done and the second at 50 percent, this gives 10 + 5 = 15, which JobPercent shows as 68.
    double w = 0;
    for (int i = 0; i < v.stepsDone && i < static_cast<int>(steps.size()); ++i) w += StepWeight(steps[i].kind);
    // The toolPid test keeps a step from counting twice: after its exit the step is already in
    // stepsDone.
    if (v.state == JobState::Running && v.toolPid != 0 && v.step >= 0 && v.step < static_cast<int>(steps.size()))
        w += StepWeight(steps[v.step].kind) * v.stepPercent / 100.0;
    return std::min(w, Weight(j));
}

int RunTracker::JobPercent(size_t j) const {
    if (views_[j].state == JobState::Done || views_[j].state == JobState::DoneWithWarnings) return 100;
    // WeightDone counts a failed job whole for the run's sake, so its own percent is measured
    // apart. A job of one video and one audio step that fails in the audio step shows 10 * 100 /
    // 11, cut to 90.
    if (views_[j].state == JobState::Failed) return static_cast<int>(WeightDoneBefore(j) * 100 / Weight(j));
    return static_cast<int>(WeightDone(j) * 100 / Weight(j));
}

double RunTracker::WeightDoneBefore(size_t j) const {
    const auto& steps = jobs_[j].steps;
    // The failed step itself did not get done.
    const int done = views_[j].failedStep >= 0 ? views_[j].failedStep : views_[j].stepsDone;
    double w = 0;
    for (int i = 0; i < done && i < static_cast<int>(steps.size()); ++i) w += StepWeight(steps[i].kind);
    return std::min(w, Weight(j));
}

int RunTracker::RunPercent() const {
    // Two jobs of one video step each, 600 and 1800 seconds long, weigh 5 and 15; when the first
    // is done the run stands at 25 percent. Without jobs it is 0.
    double total = 0, done = 0;
    for (size_t j = 0; j < jobs_.size(); ++j) {
        total += Weight(j) * Scale(j);
        done += WeightDone(j) * Scale(j);
    }
    return total > 0 ? static_cast<int>(done * 100 / total) : 0;
}

std::string RunTracker::Summary() const { return cancelled_ ? "cancelled" : Counts(); }

std::string RunTracker::Counts() const {
    // Indexed by the value of JobState, so a new state needs a larger array and a place in the
    // list below, which sets the order in the text.
    int counts[7] = {0, 0, 0, 0, 0, 0, 0};
    for (const JobView& v : views_) ++counts[static_cast<int>(v.state)];
    std::string out = std::to_string(jobs_.size()) + (jobs_.size() == 1 ? " job: " : " jobs: ");
    bool any = false;
    for (JobState s : {JobState::Done, JobState::DoneWithWarnings, JobState::Failed, JobState::Cancelled,
                       JobState::Waiting, JobState::Running, JobState::Paused}) {
        const int n = counts[static_cast<int>(s)];
        if (n == 0) continue;
        out += (any ? ", " : "") + std::to_string(n) + " " + JobStateWord(s);
        any = true;
    }
    return out;
}

}  // namespace qm

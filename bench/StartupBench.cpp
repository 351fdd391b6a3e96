// Start-up time of the window program: from process start to the first paint of its main
// window, against a bare QMainWindow with an empty menu bar started the same way, and the
// same bare window drawing one line of text (which has Qt load its font database, as any
// window that shows text must). All run as child processes on Qt's offscreen platform,
// taking turns; each prints a marker at its first paint. Prints every run and the medians.
//
//   keytrig_startup_bench [--runs N]
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QPainter>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace keytrig::bench {

namespace {
constexpr const char* kMarker = "first-paint";
constexpr int kMarkerTimeoutMs = 20'000;

// The bare window: a plain client that prints the marker at its first paint, optionally
// after drawing one line of text.
class MarkerClient : public QWidget {
  public:
    explicit MarkerClient(bool drawText) : drawText_(drawText) {}

  protected:
    void paintEvent(QPaintEvent*) override {
        if (drawText_) {
            QPainter(this).drawText(0, 20, QStringLiteral("Ready"));
        }
        if (!painted_) {
            painted_ = true;
            std::printf("%s\n", kMarker);
            std::fflush(stdout);
        }
    }

  private:
    bool drawText_;
    bool painted_ = false;
};

int RunBareWindow(int argc, char** argv, bool drawText) {
    QApplication application(argc, argv);
    QMainWindow window;
    window.menuBar();  // an empty menu bar
    window.setCentralWidget(new MarkerClient(drawText));
    window.show();
    return QApplication::exec();
}

// Milliseconds from spawning `program` to the marker on its standard output.
std::optional<double> TimeToFirstPaint(const std::string& program, const char* argument) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) {
        return std::nullopt;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    std::vector<char*> args{const_cast<char*>(program.c_str()), const_cast<char*>(argument),
                            nullptr};
    if (argument == nullptr) {
        args.erase(args.begin() + 1);
    }

    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    const int spawned =
        posix_spawn(&child, program.c_str(), &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    if (spawned != 0) {
        close(pipeFds[0]);
        return std::nullopt;
    }

    std::optional<double> elapsed;
    std::string output;
    pollfd readable{pipeFds[0], POLLIN, 0};
    while (poll(&readable, 1, kMarkerTimeoutMs) > 0) {
        char buffer[256];
        const ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
        if (n <= 0) {
            break;
        }
        output.append(buffer, static_cast<std::size_t>(n));
        if (output.find(kMarker) != std::string::npos) {
            elapsed =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count();
            break;
        }
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    close(pipeFds[0]);
    return elapsed;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}
}  // namespace

int RunBenchmarks(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--bare") == 0) {
        return RunBareWindow(argc, argv, false);
    }
    if (argc > 1 && std::strcmp(argv[1], "--bare-text") == 0) {
        return RunBareWindow(argc, argv, true);
    }
    int runs = 10;
    if (argc > 2 && std::strcmp(argv[1], "--runs") == 0) {
        runs = std::max(1, std::atoi(argv[2]));
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("KEYTRIG_FIRST_PAINT_MARKER", kMarker, 1);
    setenv("KEYTRIG_INSTANCE_SOCKET", "", 1);  // every run starts on its own, whatever else runs

    char self[4096] = {};
    if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0) {
        std::fprintf(stderr, "cannot find this program\n");
        return 1;
    }
    std::vector<double> keytrig;
    std::vector<double> bare;
    std::vector<double> bareText;
    for (int run = 0; run < runs; ++run) {
        const auto program = TimeToFirstPaint(KEYTRIG_PROGRAM, nullptr);
        const auto window = TimeToFirstPaint(self, "--bare");
        const auto windowText = TimeToFirstPaint(self, "--bare-text");
        if (!program || !window || !windowText) {
            std::fprintf(stderr, "run %d: no first paint within %d ms\n", run + 1,
                         kMarkerTimeoutMs);
            return 1;
        }
        std::printf("run %2d: keytrig %6.1f ms   bare window %6.1f ms   with text %6.1f ms\n",
                    run + 1, *program, *window, *windowText);
        keytrig.push_back(*program);
        bare.push_back(*window);
        bareText.push_back(*windowText);
    }
    const double keytrigMedian = Median(keytrig);
    const double bareMedian = Median(bare);
    const double bareTextMedian = Median(bareText);
    std::printf(
        "median of %d: keytrig %.1f ms, bare window %.1f ms, bare window with text %.1f ms\n", runs,
        keytrigMedian, bareMedian, bareTextMedian);
    std::printf(
        "keytrig / bare window: %.2f (goal <= 1.50); keytrig / bare window with text: %.2f\n",
        keytrigMedian / bareMedian, keytrigMedian / bareTextMedian);
    return 0;
}

}  // namespace keytrig::bench

int main(int argc, char** argv) {
    return keytrig::bench::RunBenchmarks(argc, argv);
}

#!/usr/bin/env python3
"""Records what real programs print to a terminal, for the terminal's reference comparison.

Each session runs one program on a pseudo-terminal of a fixed size with TERM=xterm-color,
types scripted keys, may change the window size, and writes everything the program printed
to sessions/<name>.rec. The format is a sequence of records:
    data <n>\\n<n bytes>        output as it was read from the terminal
    resize <rows> <cols>\\n      the window changed size here
Run from anywhere: python3 tests/terminal/record-sessions.py [name ...]
The recordings are committed; re-record only when a session changes.
"""
import fcntl
import os
import select
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import time

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "sessions")
ROWS, COLS = 24, 80


def set_size(fd, rows, cols):
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", rows, cols, 0, 0))


class Session:
    def __init__(self, argv, cwd, env):
        self.records = []
        pid, fd = os.forkpty()
        if pid == 0:
            os.chdir(cwd)
            os.execvpe(argv[0], argv, env)
        self.pid, self.fd = pid, fd
        set_size(fd, ROWS, COLS)
        self.seen = b""

    def pump(self, seconds):
        end = time.time() + seconds
        while True:
            left = end - time.time()
            if left <= 0:
                return True
            ready, _, _ = select.select([self.fd], [], [], left)
            if not ready:
                continue
            try:
                chunk = os.read(self.fd, 4096)
            except OSError:
                return False
            if not chunk:
                return False
            self.records.append(b"data %d\n" % len(chunk) + chunk)
            self.seen += chunk

    def wait_for(self, needle, timeout=10):
        end = time.time() + timeout
        while needle not in self.seen and time.time() < end:
            if not self.pump(0.05):
                break
        self.seen = b""

    def send(self, data, settle=0.3):
        os.write(self.fd, data)
        self.pump(settle)

    def resize(self, rows, cols, settle=0.8):
        set_size(self.fd, rows, cols)
        self.records.append(b"resize %d %d\n" % (rows, cols))
        os.kill(self.pid, signal.SIGWINCH)
        self.pump(settle)

    def finish(self, name):
        self.pump(1.0)
        try:
            os.kill(self.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        os.waitpid(self.pid, 0)
        with open(os.path.join(OUT, name + ".rec"), "wb") as f:
            f.write(b"".join(self.records))


def environment(home):
    return {
        "PATH": "/usr/bin:/bin",
        "HOME": home,
        "TERM": "xterm-color",
        "COLORTERM": "xterm",
        "LANG": "C.UTF-8",
        "LC_ALL": "C.UTF-8",
        "PS1": "$ ",
        "INPUTRC": "/dev/null",
        "LESS": "",
        "LESSHISTFILE": "-",
        "GIT_CONFIG_NOSYSTEM": "1",
        "GIT_PAGER": "less -R",
        "EDITOR": "vi",
    }


def sample_file(path, lines):
    with open(path, "w") as f:
        f.write("/* A sample source file for the terminal recordings. */\n#include <stdio.h>\n\n")
        for i in range(lines):
            if i % 10 == 0:
                f.write("\n// section %d: a needle in a haystack\n" % (i // 10))
            f.write('static int value_%03d(int x) { return x * %d + %d; } /* "text" */\n' % (i, i, i % 7))


def bash(home):
    s = Session(["bash", "--norc", "--noprofile", "-i"], home, environment(home))
    s.wait_for(b"$ ")
    s.send(b"echo hello wrold")
    s.send(b"\x1b[D\x1b[D\x1b[D\x7f\x7f")  # left three times, erase two characters
    s.send(b"or")
    s.send(b"\x01")  # start of line
    s.send(b"\x1b[C\x1b[C\x1b[C\x1b[C\x1b[C")
    s.send(b"\x1b[3~")  # delete under the cursor
    s.send(b"\x05 again\r", 0.5)  # end of line, then run it
    s.send(b"\x1b[A", 0.3)  # history
    s.send(b"\x08\x08\x08\x08\x08\x08", 0.3)
    s.send(b"\x1b[D" * 10 + b"'quoted' ", 0.3)
    s.send(b"\r", 0.5)
    s.send(b"printf '%s\\n' " + b" ".join(b"word%02d" % i for i in range(40)) + b"\r", 0.6)
    s.send(b"ls /usr/bin | head -60 | column\r", 0.8)
    s.send(b"exit\r", 0.5)
    s.finish("bash_readline")


def vim(home):
    sample_file(os.path.join(home, "sample.c"), 300)
    s = Session(["vim", "-u", "NONE", "-i", "NONE", "-N", "-n", "--cmd", "syntax on", "sample.c"], home,
                environment(home))
    s.pump(1.5)
    s.send(b"\x06", 0.5)  # page down
    s.send(b"\x06", 0.5)
    s.send(b"\x04", 0.5)  # half page down
    s.send(b"\x19\x19\x19", 0.5)  # scroll back a few lines
    s.send(b"/needle\r", 0.5)
    s.send(b"n", 0.4)
    s.send(b":split\r", 0.7)
    s.send(b"\x17j", 0.4)  # to the lower window
    s.send(b"\x06", 0.5)
    s.send(b":vsplit\r", 0.7)
    s.send(b"ggOint inserted = 1;\x1b", 0.6)
    s.send(b":q!\r", 0.5)
    s.send(b":q!\r", 0.5)
    s.send(b":q!\r", 1.0)
    s.finish("vim_scroll_split")


def less(home):
    sample_file(os.path.join(home, "sample.c"), 200)
    s = Session(["less", "sample.c"], home, environment(home))
    s.pump(1.0)
    for keys in (b" ", b" ", b"b", b"/needle\r", b"n", b"n", b"G", b"g", b"j" * 5, b"q"):
        s.send(keys, 0.4)
    s.finish("less")


def git_log(home):
    repo = os.path.join(home, "repo")
    env = environment(home)
    env.update({"GIT_AUTHOR_NAME": "A U Thor", "GIT_AUTHOR_EMAIL": "author@example.com",
                "GIT_COMMITTER_NAME": "C O Mitter", "GIT_COMMITTER_EMAIL": "committer@example.com"})

    def git(*args, date=None):
        e = dict(env)
        if date:
            e["GIT_AUTHOR_DATE"] = e["GIT_COMMITTER_DATE"] = date
        subprocess.run(["git", "-C", repo] + list(args), env=e, check=True, stdout=subprocess.DEVNULL)

    os.makedirs(repo)
    git("init", "-q", "-b", "main")
    day = 0
    for branch in ("topic", "feature", "fix"):
        for i in range(3):
            day += 1
            with open(os.path.join(repo, "main.txt"), "a") as f:
                f.write("main %d\n" % day)
            git("add", ".")
            git("commit", "-q", "-m", "Main work %d" % day, date="2024-01-%02dT10:00:00Z" % day)
        git("checkout", "-q", "-b", branch)
        for i in range(3):
            day += 1
            with open(os.path.join(repo, branch + ".txt"), "a") as f:
                f.write("%s %d\n" % (branch, i))
            git("add", ".")
            git("commit", "-q", "-m", "%s: step %d with a longer subject line that needs room" % (branch, i),
                date="2024-01-%02dT11:00:00Z" % day)
        git("checkout", "-q", "main")
        day += 1
        git("merge", "-q", "--no-ff", "-m", "Merge branch '%s'" % branch, branch, date="2024-01-%02dT12:00:00Z" % day)
    git("tag", "v1.0")
    s = Session(["bash", "--norc", "--noprofile", "-i"], repo, env)
    s.wait_for(b"$ ")
    s.send(b"git log --graph --color --decorate --all\r", 1.0)
    s.send(b" ", 0.5)
    s.send(b"q", 0.5)
    s.send(b"git --no-pager log --graph --color --oneline --decorate --all\r", 1.0)
    s.send(b"exit\r", 0.5)
    s.finish("git_log_graph")


PROGRESS = r"""
rows=$(tput lines)
printf '\n\0337\033[0;%dr\0338\033[1A' $((rows - 1))
for i in $(seq 1 60); do
  echo "Unpacking package-$i (1.$i-1) over (1.$i-0) ..."
  n=$((i * 30 / 60))
  bar=$(printf '%*s' $n '' | tr ' ' '#')
  printf '\0337\033[%d;0f\033[42m\033[30mProgress: [%3d%%]\033[49m\033[39m [%-30s] \0338' $rows $((i * 100 / 60)) "$bar"
  sleep 0.01
done
printf '\0337\033[0;%dr\0338\033[1A\033[J' $rows
echo done
"""


def progress(home):
    s = Session(["bash", "--norc", "--noprofile", "-c", PROGRESS], home, environment(home))
    s.pump(3.0)
    s.finish("progress_bar")


WIDE = r"""
printf 'CJK: 中文字符 測試 日本語のテキスト 한국어 텍스트\n'
printf 'emoji: 😀 👍 🎉 ✅ ⌚ and text after\n'
printf 'combining: e\xcc\x81 a\xcc\x88 n\xcc\x83 o\xcc\x82\xcc\x81 done\n'
printf 'full-width: ＡＢＣ１２３ half: ABC123\n'
printf '%*s中文在行尾换行测试\n' 75 ''
printf '%*s😀😀😀\n' 77 ''
printf '\033[31m红色\033[1;32m绿色\033[0m\033[44m蓝底\033[0m 😀\033[7m反\033[0m\n'
printf '中文中文\033[3D\033[1K|\033[2C中\n'
printf 'abc中文def\033[5G\033[2@xy\033[3P\n'
printf '中文中文中文\rab\n'
printf 'end 中文'
"""


def wide(home):
    s = Session(["bash", "--norc", "--noprofile", "-c", WIDE + "; sleep 0.3"], home, environment(home))
    s.pump(1.5)
    s.finish("cjk_emoji")


def resize_alternate(home):
    sample_file(os.path.join(home, "sample.c"), 120)
    s = Session(["bash", "--norc", "--noprofile", "-i"], home, environment(home))
    s.wait_for(b"$ ")
    s.send(b"echo before the editor\r", 0.4)
    s.send(b"vim -u NONE -i NONE -N -n --cmd 'syntax on' sample.c\r", 1.5)
    s.send(b"\x06", 0.5)
    s.resize(30, 100)
    s.resize(14, 90)
    s.send(b"\x06", 0.5)
    s.resize(20, 80)
    s.send(b":q!\r", 0.8)
    s.send(b"echo after the editor\r", 0.4)
    s.send(b"exit\r", 0.5)
    s.finish("resize_alternate")


SESSIONS = {
    "bash_readline": bash,
    "vim_scroll_split": vim,
    "less": less,
    "git_log_graph": git_log,
    "progress_bar": progress,
    "cjk_emoji": wide,
    "resize_alternate": resize_alternate,
}


def main():
    os.makedirs(OUT, exist_ok=True)
    names = sys.argv[1:] or list(SESSIONS)
    for name in names:
        home = tempfile.mkdtemp(prefix="rec-")
        try:
            SESSIONS[name](home)
        finally:
            shutil.rmtree(home, ignore_errors=True)
        print(name, os.path.getsize(os.path.join(OUT, name + ".rec")), "bytes")


if __name__ == "__main__":
    main()

"""The Debian packages, as `make deb` builds them: their names, fields and
files; then installed with dpkg -i into a throwaway root whose package
database is a copy of this machine's (so their dependencies are checked
against what is installed here, and nothing on the machine is touched; no
root needed), where the packaged tumblerock plays the demo game and the
sample door builds against the packaged -dev files and plays; and purged
from there, leaving nothing.

On CI, running as root with HINGEWAY_TEST_DPKG_INSTALL=1, the packages are
also installed for real with dpkg -i (and purged afterwards), and the same
plays run from /usr."""
import os
import re
import shutil
import subprocess
import tempfile
import unittest

from hosting_support import SOURCE, PtyCaller, finish, run_checked

PACKAGES = ("libhingeway1", "libhingeway-dev", "tumblerock")
WORK = None
DEBS = {}
VERSION = None
ARCH = None
MULTIARCH = None


def run(argv, **kw):
    return run_checked(argv, timeout=1200, **kw).stdout


def library_version():
    """The library's own version, as its header gives it ("1.1.0")."""
    with open(os.path.join(SOURCE, "include", "hingeway", "hingeway.h")) as f:
        header = f.read()
    return ".".join(re.search(rf"^#define HW_VERSION_{part} (\d+)$", header, re.M).group(1)
                    for part in ("MAJOR", "MINOR", "PATCH"))


def setUpModule():
    global WORK, VERSION, ARCH, MULTIARCH
    WORK = tempfile.mkdtemp(prefix="hingeway-deb-")
    out = os.path.join(WORK, "debs")
    run(["nice", "make", "-C", SOURCE, "deb", f"DEB_OUT={out}"])
    VERSION = run(["dpkg-parsechangelog", "-l", os.path.join(SOURCE, "packaging/debian/changelog"),
                   "-S", "Version"]).strip()
    ARCH = run(["dpkg", "--print-architecture"]).strip()
    MULTIARCH = run(["dpkg-architecture", "-qDEB_HOST_MULTIARCH"]).strip()
    for name in os.listdir(out):
        package = name.split("_")[0]
        DEBS[package] = os.path.join(out, name)


def tearDownModule():
    if WORK:
        shutil.rmtree(WORK, ignore_errors=True)


def field(package, name):
    return run(["dpkg-deb", "-f", DEBS[package], name]).strip()


def contents(package):
    """path -> (mode string, owner) of every member."""
    members = {}
    for line in run(["dpkg-deb", "-c", DEBS[package]]).splitlines():
        parts = line.split()
        path = parts[5][1:]  # "./usr/..." -> "/usr/..."
        members[path] = (parts[0], parts[1])
    return members


def installed_version(package):
    result = subprocess.run(["dpkg-query", "-W", "-f", "${Status} ${Version}", package], capture_output=True,
                            text=True)
    if result.returncode != 0 or not result.stdout.startswith("install ok installed "):
        return None
    return result.stdout.split()[-1]


def dpkg_root(root, *args):
    """dpkg acting on a throwaway root with its own package database."""
    return subprocess.run(["dpkg", f"--root={root}", "--force-not-root", "--log=/dev/null", *args],
                          capture_output=True, text=True, timeout=300)


def install_into_throwaway_root(root):
    """The three packages installed by dpkg into root, whose database starts
    as a copy of this machine's: dpkg refuses them if a dependency is not
    installed here."""
    admin = os.path.join(root, "var", "lib", "dpkg")
    for sub in ("info", "updates", "triggers"):
        os.makedirs(os.path.join(admin, sub))
    shutil.copy("/var/lib/dpkg/status", os.path.join(admin, "status"))
    return dpkg_root(root, "-i", *[DEBS[p] for p in PACKAGES])


def play_the_demo(tumblerock, work, env):
    """A caller on standard input and output plays the demo game to its end."""
    door = os.path.join(work, "door")
    shutil.copytree(os.path.join(os.path.dirname(os.path.dirname(tumblerock)), "share", "tumblerock", "demo"),
                    door)
    node = os.path.join(work, "node1")
    os.makedirs(node)
    with open(os.path.join(node, "DOOR32.SYS"), "w", newline="") as f:
        f.write("\r\n".join(["2", "-1", "38400", "Package test", "1", "Jane Public", "", "20", "60", "1", "1"])
                + "\r\n")
    with open(os.path.join(door, "TMBLR.CTL"), "a", newline="") as f:
        f.write("BBSTYPE DOOR32\r\n")
    caller = PtyCaller()
    try:
        process = subprocess.Popen(["faketime", "-f", "+0 x10", tumblerock, f"/P{node}"], cwd=door,
                                   env=dict(env, HINGEWAY_COM1="stdio"), stdin=caller.slave, stdout=caller.slave,
                                   stderr=caller.slave, start_new_session=True)
        caller.close_slave()
        caller.quit_game()
        code = finish(process)
    finally:
        caller.close()
    with open(os.path.join(door, "TMBLR.DAT"), "rb") as f:
        return code, f.read()


def build_and_play_the_wall(work, examples, env, cmake_prefix):
    """The sample door from the -dev package's documentation, built with its
    Makefile (pkg-config) and with CMake; the pkg-config build plays."""
    source = os.path.join(work, "wall")
    shutil.copytree(examples, source)
    run(["nice", "make", "-C", source, "wall"], env=env)
    cmake_build = os.path.join(work, "wall-cmake")
    run(["nice", "cmake", "-S", source, "-B", cmake_build] + ([f"-DCMAKE_PREFIX_PATH={cmake_prefix}"]
                                                               if cmake_prefix else []), env=env)
    run(["nice", "cmake", "--build", cmake_build], env=env)
    door = os.path.join(work, "wall-door")
    os.makedirs(door)
    shutil.copy(os.path.join(source, "WALL.CTL"), door)
    node = os.path.join(work, "wall-node")
    os.makedirs(node)
    with open(os.path.join(node, "DOOR32.SYS"), "w", newline="") as f:
        f.write("\r\n".join(["2", "-1", "38400", "Package test", "1", "Bob Smith", "", "20", "60", "1", "1"])
                + "\r\n")
    caller = PtyCaller()
    try:
        process = subprocess.Popen([os.path.join(source, "wall"), f"/P{node}"], cwd=door,
                                   env=dict(env, HINGEWAY_COM1="stdio"), stdin=caller.slave, stdout=caller.slave,
                                   stderr=caller.slave, start_new_session=True)
        caller.close_slave()
        caller.wait_for("> ")
        caller.send("from the package\r")
        caller.wait_for("Your line is on the wall.")
        caller.wait_for("Press any key to continue")
        caller.send(" ")
        code = finish(process)
    finally:
        caller.close()
    with open(os.path.join(door, "WALL.DAT"), "rb") as f:
        return code, f.read(), os.path.join(cmake_build, "wall")


class PackageTest(unittest.TestCase):
    def test_the_three_packages_are_named_as_debian_names_them(self):
        self.assertEqual(sorted(DEBS), sorted(PACKAGES))
        for package in PACKAGES:
            self.assertEqual(os.path.basename(DEBS[package]), f"{package}_{VERSION}_{ARCH}.deb")
            self.assertEqual(field(package, "Package"), package)
            self.assertEqual(field(package, "Version"), VERSION)
            self.assertEqual(field(package, "Architecture"), ARCH)
        self.assertEqual(field("libhingeway1", "Section"), "libs")
        self.assertEqual(field("libhingeway-dev", "Section"), "libdevel")
        self.assertEqual(field("libhingeway1", "Multi-Arch"), "same")

    def test_the_dependencies_are_those_of_the_files(self):
        depends = {p: [d.strip() for d in field(p, "Depends").split(",")] for p in PACKAGES}
        names = {p: {re.split(r"[\s(:]", d)[0] for d in ds} for p, ds in depends.items()}
        # Computed from what the library and the programs link.
        for package in PACKAGES:  # libhingeway-dev's for hingeway-host
            self.assertLessEqual({"libc6", "libstdc++6", "libtelnet2"}, names[package], package)
        self.assertIn(f"libhingeway1 (= {VERSION})", depends["libhingeway-dev"])
        self.assertIn("libtelnet-dev", names["libhingeway-dev"])  # hingeway.pc requires libtelnet
        shlibs = run(["sh", "-c", f"dpkg-deb --ctrl-tarfile {DEBS['libhingeway1']} | tar -xO ./shlibs"])
        self.assertEqual(shlibs.strip(), f"libhingeway 1 libhingeway1 (>= {VERSION})")

    def test_each_file_is_in_one_package_owned_by_root_and_stripped(self):
        lib = f"/usr/lib/{MULTIARCH}"
        expected = {
            "libhingeway1": [f"{lib}/libhingeway.so.1", f"{lib}/libhingeway.so.{library_version()}",
                             "/usr/share/doc/libhingeway1/copyright"],
            "libhingeway-dev": [f"{lib}/libhingeway.so", f"{lib}/libhingeway.a", "/usr/include/hingeway/hingeway.h",
                                "/usr/include/hingeway/hingeway.hpp", f"{lib}/pkgconfig/hingeway.pc",
                                f"{lib}/pkgconfig/hingeway-static.pc",
                                f"{lib}/cmake/Hingeway/HingewayConfig.cmake",
                                f"{lib}/cmake/Hingeway/HingewayConfigVersion.cmake",
                                "/usr/share/man/man3/hingeway.3.gz", "/usr/share/doc/libhingeway-dev/authors.md",
                                "/usr/share/doc/libhingeway-dev/examples/wall/wall.c",
                                "/usr/share/doc/libhingeway-dev/copyright", "/usr/bin/hingeway-host",
                                "/usr/share/man/man1/hingeway-host.1.gz"],
            "tumblerock": ["/usr/bin/tumblerock", "/usr/bin/doorsetup", "/usr/share/man/man6/tumblerock.6.gz",
                           "/usr/share/man/man8/doorsetup.8.gz", "/usr/share/doc/tumblerock/hosting.md",
                           "/usr/share/tumblerock/demo/TMBLR.CTL", "/usr/share/doc/tumblerock/copyright"],
        }
        owners = {}
        for package in PACKAGES:
            members = contents(package)
            for path in expected[package]:
                self.assertIn(path, members, package)
            for path, (mode, owner) in members.items():
                self.assertEqual(owner, "root/root", path)
                if not mode.startswith("d"):
                    self.assertNotIn(path, owners, f"{path} is in {owners.get(path)} and {package}")
                    owners[path] = package
        root = os.path.join(WORK, "stripped")
        for package in PACKAGES:
            run(["dpkg-deb", "-x", DEBS[package], root])
        for path in (f"{lib}/libhingeway.so.{library_version()}", "/usr/bin/tumblerock", "/usr/bin/doorsetup",
                     "/usr/bin/hingeway-host"):
            sections = run(["readelf", "-S", "-W", root + path])
            self.assertNotIn(".debug_info", sections, path)
            self.assertNotIn(".symtab", sections, path)
        self.assertIn("libhingeway.so.1", run(["readelf", "-d", root + f"{lib}/libhingeway.so.{library_version()}"]))

    def test_dpkg_installs_them_beside_what_this_machine_has_and_purges_them_whole(self):
        root = os.path.join(WORK, "purged")
        installed = install_into_throwaway_root(root)
        self.assertEqual(installed.returncode, 0, installed.stdout[-2000:] + installed.stderr[-2000:])
        for package in PACKAGES:
            status = dpkg_root(root, "-s", package).stdout
            self.assertIn("Status: install ok installed", status, package)
        purged = dpkg_root(root, "--purge", *PACKAGES)
        self.assertEqual(purged.returncode, 0, purged.stderr[-2000:])
        left = [os.path.join(d, f) for d, _, files in os.walk(root) for f in files
                if not d.startswith(os.path.join(root, "var"))]
        self.assertEqual(left, [])

    def test_installed_the_game_plays_and_the_sample_door_builds_against_the_dev_files(self):
        root = os.path.join(WORK, "root")
        installed = install_into_throwaway_root(root)
        self.assertEqual(installed.returncode, 0, installed.stdout[-2000:] + installed.stderr[-2000:])
        work = tempfile.mkdtemp(dir=WORK)
        env = {k: v for k, v in os.environ.items() if not k.startswith("HINGEWAY_")}
        env.update(LANG="C.UTF-8", LC_ALL="C.UTF-8", TERM="xterm")
        code, players = play_the_demo(os.path.join(root, "usr/bin/tumblerock"), work, env)
        self.assertEqual(code, 0)
        self.assertIn(b"JANE PUBLIC", players)
        self.assertEqual(run([os.path.join(root, "usr/bin/doorsetup"), "--version"]).split()[0], "doorsetup")
        self.assertIn("synchronet-socket ", run([os.path.join(root, "usr/bin/hingeway-host"), "--list"]))
        for page in ("usr/share/man/man6/tumblerock.6.gz", "usr/share/man/man3/hingeway.3.gz",
                     "usr/share/man/man1/hingeway-host.1.gz"):
            if not shutil.which("man"):
                break
            rendered = subprocess.run(["man", "--warnings", "-l", os.path.join(root, page)], capture_output=True,
                                      text=True, env=dict(env, MANWIDTH="80", MANPAGER="cat", PAGER="cat"))
            self.assertEqual((rendered.returncode, rendered.stderr), (0, ""), page)
        # pkg-config and CMake find only the unpacked -dev files, where they
        # lie: the pkg-config files need no sysroot.
        libdirs = [d for d in (f"/usr/lib/{MULTIARCH}/pkgconfig", "/usr/share/pkgconfig") if os.path.isdir(d)]
        build_env = dict({k: v for k, v in env.items() if not k.startswith("PKG_CONFIG")}, PKG_CONFIG_LIBDIR=os.pathsep.join(
            [os.path.join(root, f"usr/lib/{MULTIARCH}/pkgconfig")] + libdirs),
            LD_LIBRARY_PATH=os.path.join(root, f"usr/lib/{MULTIARCH}"))
        code, wall, cmake_wall = build_and_play_the_wall(
            work, os.path.join(root, "usr/share/doc/libhingeway-dev/examples/wall"), build_env,
            os.path.join(root, "usr"))
        self.assertEqual(code, 0)
        self.assertIn(b"BOB SMITH", wall)
        self.assertIn(b"from the package", wall)
        with open(os.path.join(os.path.dirname(cmake_wall), "CMakeCache.txt")) as f:
            self.assertRegex(f.read(), rf"Hingeway_DIR:PATH={re.escape(root)}/usr/lib/{MULTIARCH}/cmake/Hingeway")

    @unittest.skipUnless(os.geteuid() == 0 and os.environ.get("HINGEWAY_TEST_DPKG_INSTALL") == "1",
                         "installs packages for real only as root on CI (HINGEWAY_TEST_DPKG_INSTALL=1)")
    def test_installed_with_dpkg_the_game_plays_and_the_sample_door_builds(self):
        already = [p for p in PACKAGES if installed_version(p)]
        if already:
            self.skipTest(f"{', '.join(already)} installed already: not touched")
        self.addCleanup(subprocess.run, ["dpkg", "--purge", *PACKAGES], capture_output=True)
        run(["dpkg", "-i", *[DEBS[p] for p in PACKAGES]])
        for package in PACKAGES:
            self.assertEqual(installed_version(package), VERSION)
        work = tempfile.mkdtemp(dir=WORK)
        env = {k: v for k, v in os.environ.items() if not k.startswith(("HINGEWAY_", "PKG_CONFIG", "LD_LIBRARY"))}
        env.update(LANG="C.UTF-8", LC_ALL="C.UTF-8", TERM="xterm")
        code, players = play_the_demo("/usr/bin/tumblerock", work, env)
        self.assertEqual(code, 0)
        self.assertIn(b"JANE PUBLIC", players)
        code, wall, cmake_wall = build_and_play_the_wall(
            work, "/usr/share/doc/libhingeway-dev/examples/wall", env, None)
        self.assertEqual(code, 0)
        self.assertIn(b"from the package", wall)
        # The installed library, however the system names its directory
        # (with a merged /usr, /lib is /usr/lib).
        found = re.search(r"libhingeway\.so\.1 => (\S+)", run(["ldd", cmake_wall]))
        self.assertIsNotNone(found)
        self.assertEqual(os.path.realpath(found.group(1)), os.path.realpath(f"/usr/lib/{MULTIARCH}/libhingeway.so.1"))


if __name__ == "__main__":
    unittest.main()

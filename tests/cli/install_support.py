"""Configure, build and install rivu from this checkout into temporary
directories, as a packager would, for the tests of the installation and
of the package, and run what was installed."""

import os
import pathlib
import re
import shutil
import subprocess

import pytest

from harness import WAIT, base_env, required_tool

SOURCE = pathlib.Path(__file__).resolve().parents[2]

# Few jobs: other builds and tests share the machine.
JOBS = "2"


def copy_source(destination):
    """Copy this checkout's files to DESTINATION, without its history and
    what builds leave in it."""
    shutil.copytree(SOURCE, destination, symlinks=True,
                    ignore=shutil.ignore_patterns(".git", "build*", "obj-*",
                                                  "__pycache__"))


def project_version():
    """The version given to project() in the top-level CMakeLists.txt."""
    text = (SOURCE / "CMakeLists.txt").read_text()
    match = re.search(r"project\(\s*rivu\s+VERSION\s+([0-9.]+)", text)
    assert match, "no project(rivu VERSION ...) in CMakeLists.txt"
    return match.group(1)


def clean_env(**extra):
    """The environment for the build tools, without a DESTDIR of the
    caller's that would redirect an install."""
    env = {k: v for k, v in os.environ.items() if k != "DESTDIR"}
    env.update(extra)
    return env


def step(args, env=None, cwd=None):
    """Run one build step; a failure shows its output."""
    r = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                       env=env or clean_env(), cwd=cwd)
    if r.returncode != 0:
        pytest.fail(f"{' '.join(map(str, args))} failed:\n"
                    f"{r.stdout.decode(errors='replace')}")
    return r.stdout.decode(errors="replace")


def configure_command(build, *options):
    """The command that configures a build of this checkout, without its
    tests, in BUILD: with the generator that CMAKE_GENERATOR names, as
    cmake reads it (scripts/check names there the one it builds with),
    else with Ninja."""
    generator = os.environ.get("CMAKE_GENERATOR") or "Ninja"
    if generator == "Ninja":
        required_tool("ninja")
    return [required_tool("cmake"), "-S", SOURCE, "-B", build, "-G",
            generator, "-DRIVU_TESTS=OFF", *options]


def configure(build, *options):
    step(configure_command(build, *options))


def build_tree(build, *targets):
    """Build TARGETS of the build directory BUILD, or all of it."""
    target_options = ["--target", *targets] if targets else []
    step(["cmake", "--build", build, "-j", JOBS, *target_options])


def install(build, destdir=None):
    env = clean_env(DESTDIR=str(destdir)) if destdir else None
    step(["cmake", "--install", build], env=env)


def cache_value(build, name):
    """The value of the cache entry NAME of the build directory BUILD."""
    for line in (pathlib.Path(build) / "CMakeCache.txt").read_text().split("\n"):
        key, _, value = line.partition("=")
        if key.split(":")[0] == name:
            return value
    pytest.fail(f"{name} is not in the cache of {build}")


def installed_files(root):
    """The files under ROOT, as paths relative to it."""
    root = pathlib.Path(root)
    return sorted(str(p.relative_to(root)) for p in root.rglob("*")
                  if not p.is_dir())


def run_installed(program, args, env=None, cwd=None, **kw):
    """Run PROGRAM, an installed or packaged rivu, as "rivu" with ARGS,
    and with KW for subprocess.run."""
    return subprocess.run(["rivu", *map(str, args)], executable=str(program),
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          env=env or base_env(), cwd=cwd, timeout=WAIT, **kw)

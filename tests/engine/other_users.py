"""Engines of test scripts run as other users: users of the tests' own
(made by root by their numbers alone), the engine and the files it reads
where those users reach them (a copy when the build lies in a folder they
cannot enter), and sessions they may enter and write.  Engines run as
other users only when the tests run as root."""
import os
import shutil
import subprocess
import tempfile

NOBODY = 65534
# Users of the test's own (root makes them by their numbers alone): two
# members of a shared group, and a stranger to it.
FIRST, SECOND, STRANGER, SHARED = 40001, 40002, 40003, 40010
ROOT = os.geteuid() == 0


def as_user(uid, groups=()):
    """The words that run a command as the user uid (whose own group is
    uid, nobody's nogroup) with the other groups given."""
    which = f"--groups={','.join(str(g) for g in groups)}" if groups else "--clear-groups"
    return ["setpriv", f"--reuid={uid}", f"--regid={uid}", which]


def reaches(uid, *paths):
    """Whether the user uid (of no other group) may read every one of the
    paths: one test run as that user."""
    test = ["/usr/bin/test"]
    for k, path in enumerate(paths):
        test += (["-a"] if k else []) + ["-r", path]
    return subprocess.run(as_user(uid) + test).returncode == 0


# Every session lies here, where other users reach it.
BASE = tempfile.mkdtemp(prefix="kvx-writers-")
os.chmod(BASE, 0o755)

# The drawing library's cache of compiled shaders for the engines that
# run as other users too, who may not write the tests' own cache in the
# build tree: every user may write this one.
SHADER_CACHE = os.path.join(BASE, "shader-cache")
os.mkdir(SHADER_CACHE)
os.chmod(SHADER_CACHE, 0o1777)


# The library the tests preload into the engine to kill it at a chosen
# write (tests/support/kill_at.cpp), where the build puts it.
KILL_AT_LIBRARY = os.path.join("tests", "support", "kvx_kill_at.so")


def installation():
    """The engine and the directory it reads (VEZODURIVA), where other users
    reach them: the build itself when they do, else a copy in BASE (the
    library that kills the engine at a chosen write with them); and why
    engines cannot run as other users (None when they can)."""
    build = os.environ["KVX_BINARY_DIR"]
    engine = os.environ["KORVEXX"]
    if not ROOT:
        return engine, build, "only root runs engines as other users"
    quad = os.path.join(build, "samples", "quad.brek")
    if reaches(NOBODY, engine, quad, os.path.join(build, "rgb.txt"), os.path.join(build, KILL_AT_LIBRARY)):
        return engine, build, None
    # The build lies in a folder other users cannot enter (a clone in a
    # private folder): what the engine reads is copied out of it.
    home = os.path.join(BASE, "installation")
    try:
        os.makedirs(os.path.join(home, "bin"))
        shutil.copy(engine, os.path.join(home, "bin", "korvexx"))
        for d in ("aliases", "colortables", "help"):
            if os.path.isdir(os.path.join(build, d)):
                shutil.copytree(os.path.join(build, d), os.path.join(home, d))
        shutil.copy(os.path.join(build, "rgb.txt"), home)
        os.makedirs(os.path.join(home, "samples"))
        shutil.copy(quad, os.path.join(home, "samples"))
        os.makedirs(os.path.dirname(os.path.join(home, KILL_AT_LIBRARY)))
        shutil.copy(os.path.join(build, KILL_AT_LIBRARY), os.path.join(home, KILL_AT_LIBRARY))
        for folder, dirs, files in os.walk(home):
            os.chmod(folder, 0o755)
            for f in files:
                path = os.path.join(folder, f)
                os.chmod(path, 0o755 if os.access(path, os.X_OK) else 0o644)
    except OSError as e:
        return engine, build, f"the build cannot be copied where other users reach it ({e})"
    engine = os.path.join(home, "bin", "korvexx")
    if not reaches(NOBODY, engine):
        return engine, home, f"other users cannot reach {BASE} either"
    return engine, home, None


KORVEXX, HOME, NO_OTHER_USERS = installation()
KILL_AT = os.path.join(HOME, KILL_AT_LIBRARY)
# An ordinary user for the runs that must be one: nobody when the test runs
# as root, else the test's own user.
ORDINARY = (NOBODY, ()) if ROOT and not NO_OTHER_USERS else None


def other_users(what):
    """Whether engines can run as other users; a test that needs them is
    told as skipped, with the reason."""
    if NO_OTHER_USERS:
        print(f"SKIP: {what}: {NO_OTHER_USERS}")
    return not NO_OTHER_USERS


def new_session():
    """A session directory that other users may enter and write."""
    d = tempfile.TemporaryDirectory(dir=BASE)
    os.chmod(d.name, 0o777)
    return d


def user_homes(session, uids):
    """A home folder of its own for each user of UIDS, in the session."""
    homes = {}
    for uid in uids:
        homes[uid] = os.path.join(session, f"home{uid}")
        os.mkdir(homes[uid])
        os.chown(homes[uid], uid, uid)
    return homes


def users_file(session, name, content, owner, group, folder_mode=0o755, file_mode=0o644):
    """SESSION/NAME (one folder deep) holding CONTENT, the file and its folder
    given to OWNER and GROUP with the modes; the file's path."""
    folder = os.path.join(session, os.path.dirname(name))
    os.mkdir(folder)
    os.chown(folder, owner, group)
    os.chmod(folder, folder_mode)
    target = os.path.join(session, name)
    with open(target, "wb") as f:
        f.write(content)
    os.chown(target, owner, group)
    os.chmod(target, file_mode)
    return target

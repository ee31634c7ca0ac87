"""Owners that are not there to be read when the walk reads them.

"vanished": an entry removed between the listing that holds it and the read
of its owner (the read hook removes it the moment a read of its directory
has given its record, whichever thread read it) is passed over: not listed,
not counted, as a moment later the listing would not have held it. It is no
orphan, whose owner has no account. "refused_owner": a directory that may
be listed but no longer searched (the hook takes its search permission away
as it is read, run as an unprivileged user): the owner of each entry cannot
be read, which the system's words tell, and the entry matches no /o:,
negated or not.
"""

import errno
import os
import pwd

import faultlib as fl
import listings

# Orphans only: an entry gone, taken for one, would be listed.
ORPHANS = "/o:"

# Enough directories that the read-ahead's workers list some before the walk.
DIRECTORIES, FILES = 40, 10


def check_lines(result, want):
    got = sorted(fl.all_lines(result))
    fl.expect(result.code == 0, "exit code", result)
    fl.expect(got == sorted(want), f"lines {sorted(set(got) - set(want))[:5]} written, "
              f"{sorted(set(want) - set(got))[:5]} missing", result)


def summary(scanned, matches):
    percent = round(100 * matches / scanned) if scanned else 0
    return f"{scanned} files and directories scanned, {matches} matches ({percent}%)".encode()


def vanished(tarvex):
    checks = fl.Cases()
    with fl.temp_tree() as root:
        alone = os.path.join(root, "alone")
        fl.make_tree(alone, ["keep", "gone"])
        many = os.path.join(root, "many")
        fl.make_tree(many, [f"d{d:02}/f{f}" for d in range(DIRECTORIES) for f in range(FILES)])
        fl.make_tree(many, ["d30/gone"])
        # Times that prove nothing: the entry pass goes over the first
        # listing, or the workers', which still holds the entry.
        runs = [
            ("the walk's own listing", alone, "gone", {"stall_workers": "1", "inexact": "1"}),
            ("a listing that the walk or a worker read", many, "d30/gone", {"inexact": "1"}),
        ]
        for name, tree, victim, hook in runs:
            gone = os.path.join(tree, victim)
            for users in (ORPHANS, fl.EVERYONE):
                with checks.case(f"{name}, {users}"):
                    fl.make_tree(os.path.dirname(gone), ["gone"])
                    result = listings.hooked(tarvex, users, "/s", "/v", tree, cwd=root,
                                             remove=gone, **hook)
                    fl.expect(not os.path.exists(gone), "the hook did not remove the entry")
                    check_vanished(result, listings.walk_lines(tree), os.fsencode(gone),
                                   users == fl.EVERYONE)
    checks.finish()


def check_vanished(result, remaining, gone, everyone):
    """A worker that read the entry's directory beside the walk may have
    stat'ed the entry before it went: then the walk takes its owner, true of
    it at that moment, and counts it, and a negated list names it. What no
    order allows is the entry taken for an orphan."""
    lines = fl.all_lines(result)
    listed = remaining | ({gone} & set(lines)) if everyone else set()
    seen = gone in listed or summary(len(remaining) + 1, len(listed)) in lines
    check_lines(result, [*listed, summary(len(remaining) + seen, len(listed))])


def refused_owner(tarvex):
    checks = fl.Cases()
    with fl.temp_tree() as root:
        locked = os.path.join(root, "locked")
        fl.make_tree(locked, ["a", "b"])
        entries = [os.path.join(locked, name) for name in ("a", "b")]
        env = listings.hook_env(lock=locked)
        prefix = fl.runlib.as_account("nobody", tarvex.path, root, env["LD_PRELOAD"])
        # The account that runs tarvex owns the directory, so that the hook,
        # which runs in tarvex, may change its mode.
        account = "nobody" if prefix else fl.user_name(os.getuid())
        for path in (locked, *entries):
            os.chown(path, pwd.getpwnam(account).pw_uid, -1)
        refusals = [fl.refused(path, errno.EACCES) for path in entries]
        for users in (ORPHANS, fl.EVERYONE, f"/o:{account}", f"/o:~{account}"):
            with checks.case(users):
                os.chmod(locked, 0o755)
                result = tarvex.run(users, "/s", "/v", locked, cwd=root, prefix=prefix, env=env)
                check_lines(result, [*refusals, summary(2, 0)])
    checks.finish()


if __name__ == "__main__":
    fl.main({"vanished": vanished, "refused_owner": refused_owner})

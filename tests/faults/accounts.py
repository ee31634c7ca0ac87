"""Accounts whose names hold capitals, in a user database of the test's own:
an /o: name is checked by the owner filter's rule, without regard to case,
before the scan."""

import os
import shutil
import subprocess

import faultlib as fl

# A name with a capital, for the account that the test adds.
ACCOUNT = "Zoe"


def own_database_prefix(passwd):
    """The command prefix that runs a program in a mount namespace of its own,
    where /etc/passwd is the file `passwd`."""
    script = 'mount --bind "$0" /etc/passwd && exec "$@"'
    return ["unshare", "--mount", "sh", "-c", script, passwd]


def arrange(root):
    """The database with the account, the tree with an entry of its own and
    one of ours, and the prefix that shows tarvex that database."""
    if not fl.is_root():
        raise fl.Skipped("a user database of its own needs root (a mount namespace)")
    if shutil.which("unshare") is None:
        raise fl.Skipped("unshare (util-linux) is not installed")
    uid = fl.unused_uid()
    passwd = os.path.join(root, "passwd")
    shutil.copyfile("/etc/passwd", passwd)
    with open(passwd, "a", encoding="utf-8") as database:
        database.write(f"{ACCOUNT}:x:{uid}:{uid}::/nonexistent:/usr/sbin/nologin\n")
    fl.make_tree(root, ["tree/hers", "tree/ours"])
    os.chown(os.path.join(root, "tree", "hers"), uid, uid)
    prefix = own_database_prefix(passwd)
    probe = subprocess.run([*prefix, "getent", "passwd", ACCOUNT], capture_output=True,
                           check=False)
    if probe.returncode != 0:
        raise fl.Skipped(f"no mount namespace of our own here: {probe.stderr.decode()[:200]}")
    return prefix


def account_case(tarvex):
    checks = fl.Cases()
    with fl.temp_tree() as root:
        prefix = arrange(root)
        for name, users, lines, code in [
            ("named in lower case", ["/o:zoe"], [b"tree/hers"], 0),
            ("named in capitals", ["/o:ZOE"], [b"tree/hers"], 0),
            ("negated in lower case", ["/o:~zoe"], [b"tree/ours"], 0),
            ("as its name stands", [f"/o:{ACCOUNT}"], [b"tree/hers"], 0),
            ("a name it does not bear stops the run", ["/o:~zoey"],
             [fl.message("zoey: no such account")], 1),
        ]:
            with checks.case(name):
                result = tarvex.run(*users, "tree", cwd=root, prefix=prefix)
                got = sorted(fl.all_lines(result))
                fl.expect(result.code == code, f"exit code, not {code}", result)
                fl.expect(got == sorted(lines), f"lines {got}, not {sorted(lines)}", result)
    checks.finish()


if __name__ == "__main__":
    fl.main({"account_case": account_case})

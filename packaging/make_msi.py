#!/usr/bin/env python3
"""Builds Tessaly's per-user Windows Installer package for one bitness on Linux.

  make_msi.py --arch x86|x64 --version 1.0.0 --files DIR --rows ROWS --icon ICO
              --work DIR --out PACKAGE.msi

DIR holds what the package installs (the stripped modules and the movies, side by
side); ROWS is what tools/regrows printed for the modules in DIR: the registry rows
of their own per-user self-registration. The package writes exactly those rows from
its Registry table (nothing registers itself at install time), pointing at the
installed files, and removes them whole on removal.

wixl (msitools) builds the database from a generated description; it crashes on text
that mixes ASCII and Chinese, so every non-ASCII text goes in afterwards through
msibuild, with the database's code page set to 936 first. The result is read back
and compared, so a text the tools garble fails the build.
"""
import argparse
import hashlib
import os
import re
import shutil
import subprocess
import sys
import uuid
from xml.sax.saxutils import quoteattr

PRODUCT_NAME = "Tessaly工具箱"
MANUFACTURER = "Corvane"
UPGRADE_CODE = "{6E1B7C25-3F4A-4C8E-9B21-5A7D0C3E8F01}"  # one for both bitnesses
COMPONENT_GUIDS = {"x86": "{6E1B7C26-3F4A-4C8E-9B21-5A7D0C3E8F01}", "x64": "{6E1B7C27-3F4A-4C8E-9B21-5A7D0C3E8F01}"}
COMMENTS = {"x86": "适用于 32 位 Office (x86)", "x64": "适用于 64 位 Office (x64)"}
DOWNGRADE_MESSAGE = "已经安装了更新版本的 Tessaly工具箱。"
CODEPAGE = 936  # simplified Chinese, like the add-in's users' systems
LANGUAGE = 2052
# The modules whose files carry a version in the File table.
MODULES = ("Tessaly.dll", "wren.dll")
# The value the component is known by (its key path): the add-in class's server.
KEY_PATH = ("Software\\Classes\\CLSID\\{6E1B7C21-3F4A-4C8E-9B21-5A7D0C3E8F01}\\InprocServer32", "")


def fail(message):
    sys.exit("make_msi: " + message)


def run(*args, cwd=None):
    r = subprocess.run(list(args), cwd=cwd, capture_output=True)
    if r.returncode != 0:
        fail("%s failed (%d): %s" % (os.path.basename(str(args[0])), r.returncode,
                                     (r.stderr or r.stdout).decode("utf-8", "replace").strip()))
    return r.stdout.decode("utf-8")


def product_code(version, arch):
    """The same product code for the same version and bitness, build after build."""
    return "{%s}" % str(uuid.uuid5(uuid.UUID(UPGRADE_CODE), "Tessaly %s %s" % (version, arch))).upper()


def identifier(prefix, text):
    """A table key made from text: letters, digits, underscores and periods."""
    ident = re.sub(r"[^A-Za-z0-9_.]", "_", text)
    return ident if re.match(r"[A-Za-z_]", ident) else prefix + ident


def read_rows(path):
    """The rows regrows printed, by module: {module path: (roots, rows)}."""
    modules, current = {}, None
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            fields = line.rstrip("\r\n").split("\t")
            kind = fields[0]
            if kind == "module" and len(fields) == 2:
                current = modules.setdefault(fields[1], ([], []))
            elif current is None:
                fail("%s:%d: a row before any module" % (path, number))
            elif kind == "root" and len(fields) == 2:
                current[0].append(fields[1])
            elif kind == "key" and len(fields) == 2:
                current[1].append((fields[1], None, None, None))
            elif kind == "value" and len(fields) == 5 and fields[3] in ("sz", "dword"):
                current[1].append((fields[1], fields[2], fields[3], fields[4]))
            else:
                fail("%s:%d: cannot read %r" % (path, number, line))
    return modules


def formatted(text):
    """Registry text as the Registry table's Formatted column keeps it unchanged."""
    text = re.sub(r"[\[\]]", lambda m: "[\\%s]" % m.group(0), text)
    return "#" + text if text.startswith("#") else text


def under(key, root):
    return key.lower() == root.lower() or key.lower().startswith(root.lower() + "\\")


def registry_rows(modules, files):
    """Registry table rows (id, key, name, value) from the harvested rows, the module
    paths turned into the installed files."""
    out, seen = [], set()

    def add(key, name, value):
        ident = "R" + hashlib.sha1((key.lower() + "\0" + (name or "")).encode("utf-8")).hexdigest()[:24].upper()
        if ident in seen:
            fail("two rows for %s\\%s" % (key, name))
        seen.add(ident)
        out.append((ident, key, name, value))

    for module, (roots, rows) in modules.items():
        file_name = module.replace("/", "\\").rsplit("\\", 1)[-1]
        folder = module[: len(module) - len(file_name) - 1]
        if file_name not in files:
            fail("%s registered itself, but it is not among the files to install" % file_name)
        if not roots:
            fail("%s: its unregistration deletes no key" % file_name)
        for root in roots:
            add(root, "*", None)  # created on install, deleted whole on removal
        for key, name, kind, data in rows:
            if not any(under(key, r) for r in roots):
                continue  # a container such as Software\Classes: neither ours nor removed
            if kind is None:
                if key.lower() not in (r.lower() for r in roots):
                    add(key, "+", None)
                continue
            if kind == "dword":
                value = "#" + data
            elif data.lower() == module.lower():
                value = "[#%s]" % identifier("F_", file_name)
            elif data.lower() == folder.lower():
                value = "[INSTALLFOLDER]"
            elif data.lower().startswith(module.lower() + ","):
                # The module's path and a resource number ("<path>, 1"), as a control's
                # toolbox bitmap names it.
                value = "[#%s]" % identifier("F_", file_name) + data[len(module):]
            elif module.lower() in data.lower() or folder.lower() in data.lower():
                fail("%s\\%s names the module in a way the package cannot follow: %s" % (key, name, data))
            else:
                value = formatted(data)
            add(key, name or None, value)
    return out


def wxs(args, files):
    """The package's description for wixl: ASCII only (non-ASCII texts go in later)."""
    bits_attr = ' Win64="yes"' if args.arch == "x64" else ""
    file_rows = "\n".join(
        "              <File Id=%s Name=%s Source=%s/>" % (quoteattr(identifier("F_", f)), quoteattr(f),
                                                         quoteattr("files/" + f)) for f in files)
    return """<?xml version="1.0" encoding="utf-8"?>
<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi">
  <Product Id="{code}" Name="Tessaly" Language="{lang}" Version="{version}" Manufacturer="{manufacturer}"
           UpgradeCode="{upgrade}">
    <Package InstallerVersion="500" Compressed="yes" InstallScope="perUser" Description="Tessaly {version} ({arch})"
             Comments="Tessaly {version} for {bits}-bit Office"/>
    <Media Id="1" Cabinet="tessaly.cab" EmbedCab="yes"/>
    <MajorUpgrade DowngradeErrorMessage="A newer version is installed."/>
    <Icon Id="Tessaly.ico" SourceFile="Tessaly.ico"/>
    <Property Id="ARPPRODUCTICON" Value="Tessaly.ico"/>
    <Property Id="ARPNOMODIFY" Value="1"/>
    <Property Id="ARPCOMMENTS" Value="Tessaly"/>
    <Directory Id="TARGETDIR" Name="SourceDir">
      <Directory Id="LocalAppDataFolder">
        <Directory Id="UserPrograms" Name="Programs">
          <Directory Id="INSTALLFOLDER" Name="Tessaly">
            <Component Id="Tessaly" Guid="{component}"{bits_attr}>
{files}
              <RemoveFolder Id="RemoveInstallFolder" On="uninstall"/>
            </Component>
          </Directory>
        </Directory>
      </Directory>
    </Directory>
    <Feature Id="Tessaly" Title="Tessaly" Level="1">
      <ComponentRef Id="Tessaly"/>
    </Feature>
  </Product>
</Wix>
""".format(code=product_code(args.version, args.arch), lang=LANGUAGE, version=args.version, manufacturer=MANUFACTURER,
           upgrade=UPGRADE_CODE, arch=args.arch, bits=64 if args.arch == "x64" else 32,
           component=COMPONENT_GUIDS[args.arch], bits_attr=bits_attr, files=file_rows)


def sql_text(value):
    if "'" in value:
        fail("a text with a quote cannot go through msibuild: %r" % value)
    return "'%s'" % value


def export(package, table):
    """A table's rows (without the three header lines), as msiinfo shows them."""
    text = run("msiinfo", "export", package, table)
    return [line.split("\t") for line in text.replace("\r\n", "\n").split("\n")[3:] if line]


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--arch", choices=("x86", "x64"), required=True)
    p.add_argument("--version", required=True)
    p.add_argument("--files", required=True)
    p.add_argument("--rows", required=True)
    p.add_argument("--icon", required=True)
    p.add_argument("--work", required=True)
    p.add_argument("--out", required=True)
    args = p.parse_args()
    if not re.fullmatch(r"\d+\.\d+\.\d+", args.version):
        fail("the version must be major.minor.patch, not %r" % args.version)

    files = sorted(f for f in os.listdir(args.files) if os.path.isfile(os.path.join(args.files, f)))
    for m in MODULES:
        if m not in files:
            fail("%s is not in %s" % (m, args.files))
    rows = registry_rows(read_rows(args.rows), files)
    key_path = [r[0] for r in rows if (r[1].lower(), r[2] or "") == (KEY_PATH[0].lower(), KEY_PATH[1])]
    if len(key_path) != 1:
        fail("the registration has no value %s (the component's key path)" % KEY_PATH[0])

    # wixl takes the files by relative paths: everything in one working folder.
    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(os.path.join(args.work, "files"))
    for f in files:
        shutil.copyfile(os.path.join(args.files, f), os.path.join(args.work, "files", f))
    shutil.copyfile(args.icon, os.path.join(args.work, "Tessaly.ico"))
    with open(os.path.join(args.work, "tessaly.wxs"), "w", encoding="utf-8") as f:
        f.write(wxs(args, files))
    package = os.path.abspath(os.path.join(args.work, "package.msi"))
    run("wixl", "-a", args.arch, "-o", package, "tessaly.wxs", cwd=args.work)

    with open(os.path.join(args.work, "_ForceCodepage.idt"), "w", encoding="ascii") as f:
        f.write("\r\n\r\n%d\t_ForceCodepage\r\n" % CODEPAGE)
    run("msibuild", package, "-i", os.path.join(args.work, "_ForceCodepage.idt"))
    quad = args.version + ".0"
    queries = [
        "UPDATE `Property` SET `Value`=%s WHERE `Property`='ProductName'" % sql_text(PRODUCT_NAME),
        "UPDATE `Property` SET `Value`=%s WHERE `Property`='ARPCOMMENTS'" % sql_text(COMMENTS[args.arch]),
        "UPDATE `LaunchCondition` SET `Description`=%s" % sql_text(DOWNGRADE_MESSAGE),
        # The other bitness of the same version is replaced too: one Tessaly per user,
        # since per-user classes are one set for both bitnesses.
        # (Attributes is part of the Upgrade table's key: the row is made anew.) 513:
        # migrate feature states, the maximum version inclusive.
        "DELETE FROM `Upgrade` WHERE `ActionProperty`='WIX_UPGRADE_DETECTED'",
        "INSERT INTO `Upgrade` (`UpgradeCode`, `VersionMax`, `Attributes`, `ActionProperty`) "
        "VALUES (%s, %s, 513, 'WIX_UPGRADE_DETECTED')" % (sql_text(UPGRADE_CODE), sql_text(args.version)),
        "UPDATE `Component` SET `KeyPath`=%s, `Attributes`=%d WHERE `Component`='Tessaly'"
        % (sql_text(key_path[0]), 4 | (256 if args.arch == "x64" else 0)),
    ]
    # wixl schedules only the actions of the tables it filled itself: the registry's
    # go in with the standard sequence numbers.
    queries += ["INSERT INTO `InstallExecuteSequence` (`Action`, `Sequence`) VALUES ('%s', %d)" % a
                for a in (("RemoveRegistryValues", 2600), ("WriteRegistryValues", 5000))]
    queries += ["UPDATE `File` SET `Version`=%s WHERE `File`=%s" % (sql_text(quad), sql_text(identifier("F_", m)))
                for m in MODULES]
    for i, k, n, v in rows:
        # msibuild's SQL has no NULL: a column left out is null.
        columns = [("Registry", sql_text(i)), ("Root", "1"), ("Key", sql_text(k))]
        columns += [(c, sql_text(x)) for c, x in (("Name", n), ("Value", v)) if x is not None]
        columns.append(("Component_", "'Tessaly'"))
        queries.append("INSERT INTO `Registry` (%s) VALUES (%s)" % (", ".join("`%s`" % c for c, _ in columns),
                                                                     ", ".join(x for _, x in columns)))
    run("msibuild", package, *[a for q in queries for a in ("-q", q)])
    run("msibuild", package, "-s", "Tessaly %s (%s)" % (args.version, args.arch), MANUFACTURER,
        "%s;%d" % ("x64" if args.arch == "x64" else "Intel", LANGUAGE), "{%s}" % str(uuid.uuid4()).upper())

    # Read back what matters: the texts and every registry row.
    props = {r[0]: r[1] for r in export(package, "Property")}
    for name, want in (("ProductName", PRODUCT_NAME), ("ARPCOMMENTS", COMMENTS[args.arch]),
                       ("ProductVersion", args.version), ("Manufacturer", MANUFACTURER),
                       ("ProductCode", product_code(args.version, args.arch)), ("UpgradeCode", UPGRADE_CODE)):
        if props.get(name) != want:
            fail("the package's %s reads %r, not %r" % (name, props.get(name), want))
    sequence = {r[0]: r[-1] for r in export(package, "InstallExecuteSequence")}
    for action in ("RemoveExistingProducts", "RemoveRegistryValues", "RemoveFiles", "InstallFiles",
                   "WriteRegistryValues", "RegisterProduct", "PublishProduct"):
        if action not in sequence:
            fail("the package does not run %s" % action)
    got = sorted(tuple(r + [""] * (6 - len(r)))[:6] for r in export(package, "Registry"))
    want = sorted((i, "1", k, n or "", v or "", "Tessaly") for i, k, n, v in rows)
    if got != want:
        fail("the package's Registry table differs from the registration:\n  %s" %
             "\n  ".join(repr(x) for x in sorted(set(got) ^ set(want))))
    os.replace(package, args.out)
    print("make_msi: %s (%d files, %d registry rows, %d bytes)" % (args.out, len(files), len(rows),
                                                                  os.path.getsize(args.out)))


if __name__ == "__main__":
    main()

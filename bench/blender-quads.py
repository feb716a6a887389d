"""Blender's Tris to Quads on OFF meshes, for comparison with Quadwise's merges.

    blender -b --factory-startup -noaudio --python bench/blender-quads.py -- FILE.off...
    blender -b --factory-startup -noaudio --python bench/blender-quads.py -- --self-test

Each mesh is built from the file's points and triangles as they are (a
polygon of more than three corners is cut into a fan around its first corner,
as OffToTddd does; no points are merged), then joined by bmesh's
join_triangles, the operator behind Mesh > Faces > Triangles to Quads, with
the face angle of Quadwise (normals at most acos(0.9999) = 0.8103 degrees
apart), any shape (shape threshold 180 degrees) and no delimiting by UVs,
colours, seams, sharp edges or materials. One line per mesh:

    quads NAME TRIANGLES QUADS CONCAVE STRAIGHT

CONCAVE counts the quads with a reflex corner, STRAIGHT those with a corner
within 5 degrees of a straight angle: the shapes that Quadwise's best pairing
leaves as two triangles. --self-test checks the settings on meshes whose
answer is known and exits with status 1 if one differs.
"""
import math
import os
import sys

import bmesh
import bpy

FACE_ANGLE = math.acos(0.9999)
SHAPE_ANGLE = math.pi
STRAIGHTEST_CORNER = 175.0


def read_off(path):
    """Points and triangles of an OFF, COFF or NOFF file in three dimensions."""
    lines = []
    with open(path) as f:
        for line in f:
            line = line.split("#", 1)[0].split()
            if line:
                lines.append(line)
    keyword = lines[0][0]
    if not keyword.endswith("OFF") or "4" in keyword or "n" in keyword:
        raise ValueError(f"{path} is not an OFF file of three dimensions")
    counts = lines[0][1:] or lines[1]
    body = 1 if lines[0][1:] else 2
    points_count, faces_count = int(counts[0]), int(counts[1])
    points = [tuple(float(v) for v in line[:3]) for line in lines[body:body + points_count]]
    triangles = []
    for line in lines[body + points_count:body + points_count + faces_count]:
        n = int(line[0])
        corners = [int(v) for v in line[1:1 + n]]
        for k in range(1, n - 1):
            triangles.append((corners[0], corners[k], corners[k + 1]))
    return points, triangles


def corner_turns(face):
    """The turn of the outline at each corner of the face, in degrees, seen from
    the side of its normal."""
    co = [v.co for v in face.verts]
    n = len(co)
    turns = []
    for k in range(n):
        into = co[k] - co[k - 1]
        out = co[(k + 1) % n] - co[k]
        if into.length == 0 or out.length == 0:
            turns.append(0.0)
            continue
        turns.append(math.degrees(math.atan2(into.cross(out).dot(face.normal), into.dot(out))))
    return turns


def tris_to_quads(name, points, triangles):
    """Quads made of the triangles, and how many of them are concave or have a
    corner that is nearly straight."""
    mesh = bpy.data.meshes.new(name)
    mesh.from_pydata(points, [], triangles)
    bm = bmesh.new()
    bm.from_mesh(mesh)
    bm.normal_update()
    bmesh.ops.join_triangles(bm, faces=bm.faces[:], cmp_seam=False, cmp_sharp=False,
                             cmp_uvs=False, cmp_vcols=False, cmp_materials=False,
                             angle_face_threshold=FACE_ANGLE, angle_shape_threshold=SHAPE_ANGLE)
    bm.normal_update()
    quads = concave = straight = 0
    least_turn = 180.0 - STRAIGHTEST_CORNER
    for face in bm.faces:
        if len(face.verts) != 4:
            continue
        quads += 1
        turns = corner_turns(face)
        if min(turns) < 0:
            concave += 1
        elif min(turns) < least_turn:
            straight += 1
    bm.free()
    bpy.data.meshes.remove(mesh)
    return quads, concave, straight


def self_test():
    """Settings checked on meshes with a known answer."""
    def hinge(degrees):
        # Two right triangles of a unit square folded along its diagonal.
        a = math.radians(degrees)
        return [(0, 0, 0), (1, 0, 0), (1, 1, 0),
                (0.5 - 0.5 * math.cos(a), 0.5 + 0.5 * math.cos(a), math.sin(a) / math.sqrt(2))], \
            [(0, 1, 2), (0, 2, 3)]

    cases = [("two coplanar triangles", *hinge(0.0), 1),
             ("folded 0.5 degrees", *hinge(0.5), 1),
             ("folded 1.0 degree", *hinge(1.0), 0),
             # A square with a point in the middle of one side: the pair of the
             # two triangles at that point is a triangle with an extra point.
             ("two triangles, one straight corner",
              [(0, 0, 0), (1, 0, 0), (2, 0, 0), (1, 1, 0)], [(0, 1, 3), (1, 2, 3)], 1),
             # A dart: the pair is concave.
             ("concave pair",
              [(0, 0, 0), (2, 1, 0), (0, 2, 0), (0.5, 1, 0)], [(0, 1, 3), (3, 1, 2)], 1),
             ("separate triangles", [(0, 0, 0), (1, 0, 0), (0, 1, 0), (2, 0, 0), (3, 0, 0),
                                     (2, 1, 0)], [(0, 1, 2), (3, 4, 5)], 0)]
    failed = 0
    for name, points, triangles, expected in cases:
        quads, concave, straight = tris_to_quads("test", points, triangles)
        verdict = "ok" if quads == expected else "WRONG"
        failed += quads != expected
        print(f"self-test {name}: {quads} quads ({concave} concave, {straight} straight), "
              f"expected {expected}: {verdict}")
    return failed


def main():
    arguments = sys.argv[sys.argv.index("--") + 1:] if "--" in sys.argv else []
    if arguments == ["--self-test"]:
        sys.exit(1 if self_test() else 0)
    if not arguments:
        sys.exit("usage: blender -b --factory-startup -noaudio --python blender-quads.py -- "
                 "FILE.off... | --self-test")
    for path in arguments:
        name = os.path.splitext(os.path.basename(path))[0]
        points, triangles = read_off(path)
        quads, concave, straight = tris_to_quads(name, points, triangles)
        print(f"quads {name} {len(triangles)} {quads} {concave} {straight}", flush=True)


main()

# Run by Blender: blender -b --factory-startup --python materials-in-blender.py -- GLB...
# Imports each glb as a user would (glTF importer, default settings) and
# prints, per material, one line of JSON: each input of its Principled BSDF
# that matters here, with the node linked into it or its own value.
import json
import sys

import bpy
import numpy

# Debian 12's Blender 3.4 importer still asks numpy for its old alias of bool,
# which numpy 1.24 no longer has.
if not hasattr(numpy, "bool"):
    numpy.bool = bool

INPUTS = ["Base Color", "Metallic", "Roughness", "Transmission", "Normal", "Emission"]

for path in sys.argv[sys.argv.index("--") + 1:]:
    bpy.ops.import_scene.gltf(filepath=path)
for material in bpy.data.materials:
    if not material.use_nodes:
        continue
    for node in material.node_tree.nodes:
        if node.type != "BSDF_PRINCIPLED":
            continue
        inputs = {}
        for name in INPUTS:
            socket = node.inputs[name]
            if socket.is_linked:
                inputs[name] = {"linked": socket.links[0].from_node.type}
            elif hasattr(socket, "default_value"):
                value = socket.default_value
                inputs[name] = {"value": list(value) if hasattr(value, "__len__") else value}
        print("MATERIAL " + json.dumps({"name": material.name, "inputs": inputs}), flush=True)

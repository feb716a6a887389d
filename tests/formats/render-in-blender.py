# Run by Blender: blender -b --factory-startup --python render-in-blender.py -- GLB...
# Imports each glb as a user would (glTF importer, default settings) into an
# empty scene that keeps Blender's default world, renders it with Cycles and
# the Standard view transform from a camera 5 above the origin looking down,
# and prints "MIDDLE index red green blue": the mean of the picture's middle
# pixels as shown on screen, 0 black to 1 white.
import sys

import bpy
import numpy

# Debian 12's Blender 3.4 importer still asks numpy for its old alias of bool,
# which numpy 1.24 no longer has.
if not hasattr(numpy, "bool"):
    numpy.bool = bool

paths = sys.argv[sys.argv.index("--") + 1:]
scene = bpy.context.scene
scene.render.engine = "CYCLES"
scene.cycles.device = "CPU"
scene.cycles.samples = 16
scene.cycles.use_denoising = False
scene.render.resolution_x = scene.render.resolution_y = 16
scene.render.resolution_percentage = 100
scene.render.image_settings.file_format = "PNG"
scene.view_settings.view_transform = "Standard"
scene.view_settings.look = "None"
for index, path in enumerate(paths):
    for thing in list(bpy.data.objects):
        bpy.data.objects.remove(thing)
    bpy.ops.import_scene.gltf(filepath=path)
    camera = bpy.data.objects.new("Camera", bpy.data.cameras.new("Camera"))
    scene.collection.objects.link(camera)
    # Blender's Z is the file's c: the camera looks down it at the origin.
    camera.location = (0.0, 0.0, 5.0)
    scene.camera = camera
    scene.render.filepath = path + ".png"
    bpy.ops.render.render(write_still=True)
    picture = bpy.data.images.load(scene.render.filepath)
    width, height = picture.size
    pixels = numpy.array(picture.pixels[:]).reshape(height, width, 4)
    middle = pixels[height // 2 - 2:height // 2 + 2, width // 2 - 2:width // 2 + 2, :3]
    red, green, blue = (float(middle[:, :, k].mean()) for k in range(3))
    print("MIDDLE %d %.4f %.4f %.4f" % (index, red, green, blue), flush=True)

#!/usr/bin/python3
"""Draws a glb file as a glTF viewer shows it, for the README: three.js (Debian's
libjs-three) in headless Chromium, with its glTF loader, a sky light and a
sun, and saves the picture as a PNG.

    tools/render-glb.py [--front] model.glb picture.png [width height]

--front looks straight on down glTF's -Z through an orthographic camera whose
view the model's box fills, and draws every surface unlit: each shows its
colour and its picture exactly as stored, whatever the lights.

A page opened from file:// cannot fetch, so the model goes into the page
itself, in base64.
"""
import base64
import os
import sys
import tempfile

THREE = "/usr/share/javascript/three"
CHROMIUM = "/usr/bin/chromium"
CHROMEDRIVER = "/usr/bin/chromedriver"

PAGE = """<!DOCTYPE html>
<html><head><meta charset="utf-8"><style>body { margin: 0; background: #eef2f7; }</style>
<script src="file://%(three)s/three.min.js"></script>
<script src="file://%(three)s/examples/js/loaders/GLTFLoader.js"></script>
</head><body><script>
const width = %(width)d, height = %(height)d;
const renderer = new THREE.WebGLRenderer({antialias: true, preserveDrawingBuffer: true});
renderer.setSize(width, height);
renderer.setClearColor(0xeef2f7);
// Output in sRGB, as glTF viewers show it: outputEncoding in later three.js,
// gammaOutput in Debian's r111, which knows no outputEncoding.
renderer.outputEncoding = THREE.sRGBEncoding;
renderer.gammaOutput = true;
renderer.gammaFactor = 2.2;
renderer.physicallyCorrectLights = true;
document.body.appendChild(renderer.domElement);
const scene = new THREE.Scene();
scene.add(new THREE.HemisphereLight(0xffffff, 0x8d8d8d, 2.0));
const sun = new THREE.DirectionalLight(0xffffff, 2.5);
sun.position.set(-3, 6, 4);
scene.add(sun);
const bytes = Uint8Array.from(atob("%(model)s"), (c) => c.charCodeAt(0));
new THREE.GLTFLoader().parse(bytes.buffer, "", (gltf) => {
    scene.add(gltf.scene);
    const box = new THREE.Box3().setFromObject(gltf.scene);
    const centre = box.getCenter(new THREE.Vector3());
    const size = box.getSize(new THREE.Vector3()).length();
%(view)s    renderer.render(scene, camera);
    document.title = "drawn";
}, (error) => { document.title = "failed: " + error; });
</script></body></html>
"""

VIEW = """    const camera = new THREE.PerspectiveCamera(35, width / height, size / 100, size * 10);
    camera.position.copy(centre).add(new THREE.Vector3(-0.55, 0.45, 0.75).multiplyScalar(size * 1.3));
    camera.lookAt(centre);
"""

FRONT_VIEW = """    // The box's front fills the picture one way and is centred the other.
    const half = box.getSize(new THREE.Vector3()).multiplyScalar(0.5);
    const across = Math.max(half.x, half.y * width / height), down = across * height / width;
    const camera = new THREE.OrthographicCamera(-across, across, down, -down, size / 100, size * 10);
    camera.position.set(centre.x, centre.y, box.max.z + size);
    camera.lookAt(centre);
    // Pictures pass through as their bytes and colours leave as sRGB, in this
    // three.js and in those that encode the output themselves.
    renderer.outputEncoding = THREE.LinearEncoding;
    renderer.gammaOutput = false;
    gltf.scene.traverse((node) => {
        if (node.isMesh) {
            const lit = node.material;
            if (lit.map) {
                lit.map.encoding = THREE.LinearEncoding;
            }
            const colour = lit.color.clone().convertLinearToSRGB();
            node.material = new THREE.MeshBasicMaterial({color: colour, map: lit.map, side: lit.side});
        }
    });
"""


def main():
    arguments = sys.argv[1:]
    front = "--front" in arguments
    if front:
        arguments.remove("--front")
    if len(arguments) not in (2, 4):
        sys.exit(__doc__)
    model, picture = arguments[0], arguments[1]
    width, height = (int(arguments[2]), int(arguments[3])) if len(arguments) == 4 else (640, 400)
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.support.ui import WebDriverWait

    with open(model, "rb") as file:
        encoded = base64.b64encode(file.read()).decode("ascii")
    with tempfile.TemporaryDirectory() as scratch:
        page = os.path.join(scratch, "view.html")
        with open(page, "w") as file:
            file.write(PAGE % {"three": THREE, "width": width, "height": height, "model": encoded,
                               "view": FRONT_VIEW if front else VIEW})
        options = webdriver.ChromeOptions()
        options.binary_location = CHROMIUM
        for argument in ("--headless=new", "--no-sandbox", "--disable-dev-shm-usage",
                         "--use-gl=angle", "--use-angle=swiftshader",
                         "--allow-file-access-from-files"):
            options.add_argument(argument)
        driver = webdriver.Chrome(service=Service(CHROMEDRIVER), options=options)
        try:
            driver.get("file://" + page)
            WebDriverWait(driver, 30).until(lambda d: d.title != "")
            if driver.title != "drawn":
                sys.exit("%s: %s" % (model, driver.title))
            # The canvas itself, whatever room the window leaves it.
            data = driver.execute_script(
                "return document.querySelector('canvas').toDataURL('image/png');")
            with open(picture, "wb") as file:
                file.write(base64.b64decode(data.split(",", 1)[1]))
        finally:
            driver.quit()


if __name__ == "__main__":
    main()

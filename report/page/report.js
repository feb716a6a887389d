'use strict';
(function () {
    const table = document.getElementById('files');
    const body = table.tBodies[0];
    const rows = Array.from(body.rows);
    const search = document.getElementById('search');
    const shown = document.getElementById('shown');
    const buttons = Array.from(document.querySelectorAll('#summary button[data-filter]'));
    const more = document.getElementById('more');
    const step = Number(table.dataset.rowsAtOnce);
    let filter = null;
    let limit = step;

    function matches(row) {
        if (filter !== null) {
            const [kind, value] = filter.split(':');
            if (kind === 'status' && row.dataset.status !== value) return false;
            if (kind === 'class' && row.dataset.class !== value) return false;
            if (kind === 'flag' && !row.dataset.flags.split(' ').includes(value)) return false;
        }
        const words = search.value.trim().toLowerCase();
        return words === '' || row.dataset.search.includes(words);
    }

    function apply() {
        let count = 0, visible = 0;
        for (const row of rows) {
            const show = matches(row) && visible < limit;
            count += matches(row);
            visible += show;
            if (row.hidden === show) row.hidden = !show;
        }
        shown.textContent = count + ' of ' + rows.length + ' files match' +
            (visible < count ? ', the first ' + visible + ' shown: scroll for more' : '');
        more.hidden = visible >= count;
        // Watched afresh: hidden and shown again within one frame, the line
        // would not come into view anew, and no more rows would come.
        moreWatch.unobserve(more);
        moreWatch.observe(more);
    }

    function restart() {
        limit = step;
        apply();
    }

    // More rows as the end of the table comes into view.
    const moreWatch = new IntersectionObserver((entries) => {
        if (entries.some((entry) => entry.isIntersecting) && !more.hidden) {
            limit += step;
            apply();
        }
    });

    document.getElementById('summary').addEventListener('click', (event) => {
        const button = event.target.closest('button[data-filter]');
        if (!button) return;
        const value = button.dataset.filter;
        filter = filter === value || value === 'all' ? null : value;
        for (const other of buttons) {
            other.setAttribute('aria-pressed', String(other.dataset.filter === filter));
        }
        restart();
    });
    search.addEventListener('input', restart);

    table.tHead.addEventListener('click', (event) => {
        const header = event.target.closest('th[data-sort]');
        if (!header) return;
        const key = header.dataset.sort;
        const descending = header.getAttribute('aria-sort') === 'ascending';
        for (const other of table.tHead.querySelectorAll('th[data-sort]')) {
            other.removeAttribute('aria-sort');
        }
        header.setAttribute('aria-sort', descending ? 'descending' : 'ascending');
        const numeric = header.dataset.type === 'number';
        const value = (row) => numeric ? Number(row.dataset[key]) : row.dataset[key];
        rows.sort((a, b) => {
            const x = value(a), y = value(b);
            const order = x < y ? -1 : x > y ? 1 : 0;
            return descending ? -order : order;
        });
        body.append(...rows);
        restart();
    });

    // What the page draws from: each file's data script, loaded once it is
    // wanted. A script registers its file; the loader takes it from there.
    const data = {};
    const files = new Map();
    let three = null;
    window.QuadwiseView = { register: (id, value) => { data[id] = value; } };

    function load(source) {
        return new Promise((resolve, reject) => {
            const script = document.createElement('script');
            script.src = source;
            script.onload = () => { script.remove(); resolve(); };
            script.onerror = () => { script.remove(); reject(new Error('cannot load ' + source)); };
            document.head.append(script);
        });
    }

    function loadThree() {
        if (!document.body.dataset.three) {
            return Promise.reject(new Error('The pictures and the 3D view need three.js: ' +
                'install Debian\'s libjs-three and convert again.'));
        }
        if (three === null) {
            three = load('three/three.min.js').then(() => load('three/OrbitControls.js'));
        }
        return three;
    }

    // Arrays of numbers come as the base64 of their little-endian bytes.
    function bytesOf(text) {
        const raw = atob(text);
        const bytes = new Uint8Array(raw.length);
        for (let i = 0; i < raw.length; ++i) bytes[i] = raw.charCodeAt(i);
        return bytes.buffer;
    }

    function unpack(file) {
        for (const object of file.objects) {
            for (const key of ['points', 'uvs']) {
                if (key in object) object[key] = new Float32Array(bytesOf(object[key]));
            }
            // Indices of points are two bytes each, four past 65,536 points.
            const Index = object.points.length / 3 <= 65536 ? Uint16Array : Uint32Array;
            for (const key of ['loaded', 'triangles', 'holes', 'crowded']) {
                if (key in object) object[key] = new Index(bytesOf(object[key]));
            }
            for (const key of ['colours', 'surfaces']) {
                if (key in object) object[key] = new Uint32Array(bytesOf(object[key]));
            }
            // One surface or colour for every triangle comes alone.
            if (object.triangles && !object.surfaces) {
                object.surfaces = new Uint32Array(object.triangles.length / 3)
                    .fill(object.surface);
            }
        }
        return file;
    }

    // The file of a row, unpacked; loaded once while it is wanted.
    function fileOf(id, source) {
        if (!files.has(id)) {
            files.set(id, load(source).then(() => {
                const file = data[id];
                delete data[id];
                if (!file) throw new Error('no data in ' + source);
                return unpack(file);
            }));
            files.get(id).catch(() => files.delete(id));
        }
        return files.get(id);
    }

    const backShader = {
        vertexShader: 'void main() { gl_Position = projectionMatrix * modelViewMatrix * ' +
            'vec4(position, 1.0); }',
        // The report's warning stripes, whatever the surface's colour.
        fragmentShader: 'void main() { float band = mod(floor((gl_FragCoord.x + ' +
            'gl_FragCoord.y) / 6.0), 2.0); gl_FragColor = band < 1.0 ? ' +
            'vec4(0.94, 0.28, 0.14, 1.0) : vec4(0.98, 0.8, 0.0, 1.0); }',
    };

    // The surfaces' materials, fronts in their colours or pictures; loads
    // settles when every picture has loaded or failed to.
    function materials(THREE, file) {
        const wraps = { repeat: THREE.RepeatWrapping, mirror: THREE.MirroredRepeatWrapping,
            clamp: THREE.ClampToEdgeWrapping };
        const loader = new THREE.TextureLoader();
        // Each brush's picture once, however many surfaces it paints.
        const loads = [];
        const maps = (file.textures || []).map((texture, number) => {
            let map = null;
            loads.push(new Promise((resolve) => {
                map = loader.load(texture.image, resolve, undefined, () => {
                    // A picture the browser cannot read leaves its surfaces as
                    // they are without it.
                    file.surfaces.forEach((surface, s) => {
                        if (surface.texture === number) {
                            fronts[s].map = null;
                            fronts[s].color.set(surface.colour);
                        }
                        if (surface.filter === number) {
                            fronts[s].alphaMap = null;
                            fronts[s].transparent = false;
                        }
                        if (surface.relief === number) fronts[s].normalMap = null;
                        fronts[s].needsUpdate = true;
                    });
                    resolve();
                });
            }));
            map.wrapS = wraps[texture.wrapS];
            map.wrapT = wraps[texture.wrapT];
            // v runs down the picture, as in glTF.
            map.flipY = false;
            // The pictures' sides are powers of two, which WebGL 1 mipmaps as
            // they are; close up a brush's pixels stay square, as in the glb.
            map.magFilter = THREE.NearestFilter;
            // Where three.js manages colour, a colour picture is sRGB as the
            // surfaces' colours are; older releases take both as they stand.
            // Opacity and normals are numbers, taken as they stand.
            if (THREE.SRGBColorSpace !== undefined && !texture.data) {
                map.colorSpace = THREE.SRGBColorSpace;
            }
            return map;
        });
        const fronts = file.surfaces.map((surface) => {
            const front = new THREE.MeshPhongMaterial({
                color: surface.texture === undefined ? surface.colour : 0xffffff,
                map: surface.texture === undefined ? null : maps[surface.texture],
                flatShading: true, shininess: 0, side: THREE.FrontSide });
            if (surface.filter !== undefined) {
                // A filter lets the background through where light passes.
                front.alphaMap = maps[surface.filter];
                front.transparent = true;
            }
            if (surface.relief !== undefined) {
                // Normals of the relief, x right and y up the picture as in
                // glTF: three.js's own directions run y down the picture.
                front.normalMap = maps[surface.relief];
                front.normalScale = new THREE.Vector2(1, -1);
            }
            return front;
        });
        const back = new THREE.ShaderMaterial(Object.assign({ side: THREE.BackSide }, backShader));
        return { fronts, back, maps, loads: Promise.all(loads) };
    }

    // The sides of holes in red, edges of three faces or more in magenta,
    // drawn over the faces.
    function addEdges(THREE, group, object) {
        for (const [key, colour] of [['holes', 0xff0000], ['crowded', 0xff00ff]]) {
            if (!object[key]) continue;
            const lines = new THREE.BufferGeometry();
            lines.setAttribute('position', new THREE.BufferAttribute(object.points, 3));
            lines.setIndex(new THREE.BufferAttribute(object[key], 1));
            const material = new THREE.LineBasicMaterial({ color: colour, depthTest: false });
            const drawn = new THREE.LineSegments(lines, material);
            drawn.renderOrder = 1;
            group.add(drawn);
        }
    }

    // The polygons as written: fronts in their surfaces' colours and
    // pictures, backs striped.
    function written(THREE, file, look) {
        const group = new THREE.Group();
        for (const object of file.objects) {
            if (!object.triangles) continue;
            const geometry = new THREE.BufferGeometry();
            // One group of triangles per surface, for its material: the
            // triangles' corners in the groups' order.
            const bySurface = new Map();
            object.surfaces.forEach((surface, t) => {
                if (!bySurface.has(surface)) bySurface.set(surface, []);
                bySurface.get(surface).push(t);
            });
            const corners = [];
            for (const [surface, triangles] of bySurface) {
                geometry.addGroup(corners.length, 3 * triangles.length, surface);
                for (const t of triangles) corners.push(3 * t, 3 * t + 1, 3 * t + 2);
            }
            if (object.uvs) {
                // A point that painted polygons share may lie in another place
                // on the picture for each: every corner is a vertex of its own.
                const positions = new Float32Array(3 * corners.length);
                const uvs = new Float32Array(2 * corners.length);
                corners.forEach((corner, k) => {
                    const point = object.triangles[corner];
                    positions[3 * k] = object.points[3 * point];
                    positions[3 * k + 1] = object.points[3 * point + 1];
                    positions[3 * k + 2] = object.points[3 * point + 2];
                    uvs[2 * k] = object.uvs[2 * corner];
                    uvs[2 * k + 1] = object.uvs[2 * corner + 1];
                });
                geometry.setAttribute('position', new THREE.BufferAttribute(positions, 3));
                geometry.setAttribute('uv', new THREE.BufferAttribute(uvs, 2));
            } else {
                geometry.setAttribute('position', new THREE.BufferAttribute(object.points, 3));
                geometry.setIndex(new THREE.BufferAttribute(
                    Uint32Array.from(corners, (corner) => object.triangles[corner]), 1));
            }
            group.add(new THREE.Mesh(geometry, look.fronts));
            group.add(new THREE.Mesh(geometry, look.back));
            addEdges(THREE, group, object);
        }
        return group;
    }

    // The triangles as the file stores them, in the colours they were loaded
    // with: a stored face has no front of its own, so both sides look alike.
    function stored(THREE, file) {
        const group = new THREE.Group();
        const material = new THREE.MeshPhongMaterial({
            vertexColors: THREE.VertexColors !== undefined ? THREE.VertexColors : true,
            flatShading: true, shininess: 0, side: THREE.DoubleSide });
        const colour = new THREE.Color();
        for (const object of file.objects) {
            if (!object.loaded) continue;
            const count = object.loaded.length;
            const positions = new Float32Array(3 * count);
            const colours = new Float32Array(3 * count);
            for (let k = 0; k < count; ++k) {
                const point = object.loaded[k];
                positions[3 * k] = object.points[3 * point];
                positions[3 * k + 1] = object.points[3 * point + 1];
                positions[3 * k + 2] = object.points[3 * point + 2];
                if (k % 3 === 0) {
                    colour.set(object.colours ? object.colours[k / 3]
                        : object.colour !== undefined ? object.colour : 0xf0f0f0);
                }
                colours[3 * k] = colour.r;
                colours[3 * k + 1] = colour.g;
                colours[3 * k + 2] = colour.b;
            }
            const geometry = new THREE.BufferGeometry();
            geometry.setAttribute('position', new THREE.BufferAttribute(positions, 3));
            geometry.setAttribute('color', new THREE.BufferAttribute(colours, 3));
            group.add(new THREE.Mesh(geometry, material));
            addEdges(THREE, group, object);
        }
        return group;
    }

    // The side most of the written faces' area faces: the sum of their
    // fronts' normals, each as long as its triangle is large; none where it
    // is under a third of their area, as on a closed object.
    function facing(THREE, file) {
        const sum = new THREE.Vector3();
        let area = 0;
        const a = new THREE.Vector3(), b = new THREE.Vector3(), c = new THREE.Vector3();
        for (const object of file.objects) {
            if (!object.triangles) continue;
            const p = object.points, t = object.triangles;
            for (let k = 0; k + 2 < t.length; k += 3) {
                a.fromArray(p, 3 * t[k]);
                b.fromArray(p, 3 * t[k + 1]).sub(a);
                c.fromArray(p, 3 * t[k + 2]).sub(a);
                b.cross(c);
                sum.add(b);
                area += b.length();
            }
        }
        return sum.length() * 3 >= area ? sum : new THREE.Vector3();
    }

    // A scene lit by a headlight, its camera looking at group from above and
    // to the side; every picture and the view frame an object alike. Where
    // most of the written faces' area faces away from that side (front, a
    // sum of normals), the camera looks from its mirror image across them, so
    // that an open surface is seen from its front.
    function stage(THREE, group, aspect, front) {
        const scene = new THREE.Scene();
        const camera = new THREE.PerspectiveCamera(35, aspect, 0.01, 1000);
        scene.add(new THREE.AmbientLight(0xffffff, 0.45));
        const headlight = new THREE.DirectionalLight(0xffffff, 0.7);
        headlight.position.set(-1, 2, 3);
        camera.add(headlight);
        scene.add(camera);
        scene.add(group);
        const box = new THREE.Box3().setFromObject(group);
        const centre = box.isEmpty() ? new THREE.Vector3() : box.getCenter(new THREE.Vector3());
        const size = box.isEmpty() ? 1 : Math.max(box.getSize(new THREE.Vector3()).length(), 1e-6);
        camera.near = size / 100;
        camera.far = size * 100;
        const side = new THREE.Vector3(1, 1.2, 1.6).normalize();
        if (front && front.lengthSq() > 0 && side.dot(front) < 0) {
            const normal = front.clone().normalize();
            side.addScaledVector(normal, -2 * side.dot(normal));
        }
        camera.position.copy(centre).add(side.multiplyScalar(size * 1.9));
        camera.lookAt(centre);
        camera.updateProjectionMatrix();
        return { scene, camera, centre };
    }

    function dispose(root) {
        root.traverse((part) => {
            if (part.geometry) part.geometry.dispose();
            const used = Array.isArray(part.material) ? part.material : [part.material];
            for (const material of used) {
                if (!material) continue;
                if (material.map) material.map.dispose();
                material.dispose();
            }
        });
    }

    // The pictures are drawn many at a time, as tiles of one canvas the
    // browser reads back once: a read back per picture would cost ten times
    // as much.
    const width = 160, height = 120, across = 8, down = 8;
    let tiles = null;

    // Draws each job's file into its canvases (before: as stored; after: as
    // written); jobs are {id, source, before, after}, at most across * down
    // canvases in all.
    async function drawTiles(jobs) {
        const THREE = window.THREE;
        const loaded = await Promise.all(jobs.map((job) =>
            fileOf(job.id, job.source).catch(() => null)));
        const pictures = [];
        const waits = [];
        jobs.forEach((job, j) => {
            const file = loaded[j];
            if (!file) return;
            const front = facing(THREE, file);
            if (job.before) {
                pictures.push({ canvas: job.before, group: stored(THREE, file), front });
            }
            if (job.after) {
                const look = materials(THREE, file);
                waits.push(look.loads);
                pictures.push({ canvas: job.after, group: written(THREE, file, look), front });
            }
        });
        await Promise.all(waits);
        if (tiles === null) {
            tiles = new THREE.WebGLRenderer({ antialias: false, preserveDrawingBuffer: true });
            tiles.setPixelRatio(1);
            tiles.setSize(width * across, height * down, false);
            tiles.setClearColor(0xdce6f2);
            tiles.setScissorTest(true);
        }
        // From here to the copies nothing waits: no other drawing comes between.
        pictures.forEach((picture, k) => {
            const x = (k % across) * width, y = (down - 1 - Math.floor(k / across)) * height;
            tiles.setViewport(x, y, width, height);
            tiles.setScissor(x, y, width, height);
            tiles.clear();
            const { scene, camera } = stage(THREE, picture.group, width / height, picture.front);
            tiles.render(scene, camera);
        });
        pictures.forEach((picture, k) => {
            const context = picture.canvas.getContext('2d');
            context.drawImage(tiles.domElement, (k % across) * width,
                Math.floor(k / across) * height, width, height, 0, 0, width, height);
            picture.canvas.dataset.drawn = 'yes';
            dispose(picture.group);
        });
    }

    // The pictures of the rows in view and a screenful around them, as they
    // come into view; a file's data is let go once its pictures are drawn.
    // Drawing waits for the page to have loaded, so that it never holds up
    // the page's own load.
    const waiting = [];
    let drawing = false, viewing = null;
    const loaded = new Promise((resolve) => {
        if (document.readyState === 'complete') resolve();
        else window.addEventListener('load', resolve);
    });
    const pictureWatch = new IntersectionObserver((entries) => {
        for (const entry of entries) {
            const row = entry.target;
            if (!entry.isIntersecting || row.dataset.pictures) continue;
            row.dataset.pictures = 'waiting';
            pictureWatch.unobserve(row);
            waiting.push(row);
        }
        if (waiting.length > 0 && !drawing) drawPictures();
        else if (!drawing) document.body.dataset.pictures = 'drawn';
    }, { rootMargin: '100% 0px' });
    // 'waiting' until the rows in view are known, 'drawing', then 'drawn'.
    document.body.dataset.pictures = 'drawn';
    // Without three.js the page says so where the pictures are explained.
    for (const row of document.body.dataset.three ? rows : []) {
        if (!row.dataset.view) continue;
        document.body.dataset.pictures = 'waiting';
        pictureWatch.observe(row);
    }

    async function drawPictures() {
        drawing = true;
        document.body.dataset.pictures = 'drawing';
        try {
            await loaded;
            await loadThree();
            while (waiting.length > 0) {
                const batch = waiting.splice(0, across * down / 2);
                await drawTiles(batch.map((row) => ({
                    id: row.dataset.view, source: row.dataset.source,
                    before: row.querySelector('canvas.before'),
                    after: row.querySelector('canvas.after') })));
                for (const row of batch) {
                    row.dataset.pictures = 'drawn';
                    if (row.dataset.view !== viewing) files.delete(row.dataset.view);
                }
            }
        } catch (error) {
            // A browser without WebGL, say: the rows stay without pictures.
            document.body.dataset.picturesMessage = error.message;
            const said = document.getElementById('pictures-message');
            said.textContent = 'The pictures could not be drawn: ' + error.message;
            said.hidden = false;
            waiting.length = 0;
        }
        drawing = false;
        // When the pictures wanted so far are drawn; the benchmark reads it.
        window.quadwisePicturesAt = performance.now();
        document.body.dataset.pictures = 'drawn';
    }

    // The 3D view.
    const viewer = document.getElementById('viewer');
    const message = document.getElementById('viewer-message');
    let renderer = null, controls = null, drawnScene = null;

    function draw(file) {
        const THREE = window.THREE;
        const holder = document.getElementById('viewer-canvas');
        if (renderer === null) {
            renderer = new THREE.WebGLRenderer({ antialias: true, preserveDrawingBuffer: true });
            renderer.setSize(640, 480);
            renderer.setClearColor(0xdce6f2);
            holder.append(renderer.domElement);
        }
        const names = document.getElementById('viewer-objects');
        names.replaceChildren();
        for (const object of file.objects) {
            if (!object.triangles) continue;
            const item = document.createElement('li');
            item.textContent = object.name;
            names.append(item);
        }
        const look = materials(THREE, file);
        const group = written(THREE, file, look);
        const { scene, camera, centre } = stage(THREE, group, 640 / 480, facing(THREE, file));
        if (drawnScene !== null) dispose(drawnScene);
        if (controls !== null) controls.dispose();
        controls = new THREE.OrbitControls(camera, renderer.domElement);
        controls.target.copy(centre);
        controls.addEventListener('change', () => renderer.render(scene, camera));
        controls.update();
        renderer.render(scene, camera);
        drawnScene = scene;
        // Drawn again when every picture has loaded.
        return look.loads.then(() => {
            // Another file may have been opened meanwhile.
            if (drawnScene !== scene) return;
            renderer.render(scene, camera);
            viewer.dataset.drawn = 'yes';
        });
    }

    async function open(button) {
        const row = button.closest('tr');
        viewer.hidden = false;
        viewer.dataset.drawn = 'no';
        document.getElementById('viewer-title').textContent = row.dataset.path;
        const before = document.getElementById('viewer-before');
        before.getContext('2d').clearRect(0, 0, before.width, before.height);
        message.textContent = '';
        viewing = row.dataset.view;
        try {
            await loadThree();
            const file = await fileOf(row.dataset.view, row.dataset.source);
            await drawTiles([{ id: row.dataset.view, source: row.dataset.source, before }]);
            await draw(file);
        } catch (error) {
            message.textContent = error.message;
        }
    }

    body.addEventListener('click', (event) => {
        const button = event.target.closest('button[data-view]');
        if (button) open(button);
    });
    function close() {
        viewer.hidden = true;
        if (viewing !== null) files.delete(viewing);
        viewing = null;
    }
    document.getElementById('viewer-close').addEventListener('click', close);
    document.addEventListener('keydown', (event) => {
        if (event.key === 'Escape') close();
    });
    apply();
    // When the page is laid out and answers its controls; the benchmark reads it.
    void table.offsetHeight;
    window.quadwiseReadyAt = performance.now();
    document.body.dataset.ready = 'yes';
})();
